// The console's sound at 21,280 Hz, read out at the audio device's rate with linear interpolation
// from a ring of the frames' samples. Playing starts once 50 ms are queued, at the start and after
// the queue ran dry, so one late frame does not become a string of gaps; a queue grown past a
// quarter of a second (the page ran behind, then caught up) is cut back to 100 ms.
'use strict';

const rate = 21280;
const startAt = Math.round(0.05 * rate), cutAt = Math.round(0.25 * rate), cutTo = Math.round(0.1 * rate);

class Wex5200Sound extends AudioWorkletProcessor {
    constructor() {
        super();
        this.ring = new Float32Array(1 << 15);
        this.mask = this.ring.length - 1;
        this.written = 0; // samples written since the start
        this.position = 0; // where reading is, in the same count, with a fraction
        this.playing = false;
        this.last = 0; // held while nothing plays, so a gap makes no click
        this.step = rate / sampleRate;
        this.port.onmessage = (event) => this.push(event.data);
    }

    push(samples) {
        for (let i = 0; i < samples.length; i++) this.ring[this.written++ & this.mask] = samples[i];
        if (this.written - this.position > cutAt) this.position = this.written - cutTo;
    }

    process(inputs, outputs) {
        const channels = outputs[0];
        const out = channels[0];
        for (let i = 0; i < out.length; i++) {
            if (!this.playing && this.written - this.position >= startAt) this.playing = true;
            const at = Math.floor(this.position);
            if (this.playing && at + 1 >= this.written) {
                this.playing = false;
                this.port.postMessage('underrun');
            }
            if (this.playing) {
                const a = this.ring[at & this.mask], b = this.ring[(at + 1) & this.mask];
                this.last = a + (b - a) * (this.position - at);
                this.position += this.step;
            }
            out[i] = this.last;
        }
        for (let c = 1; c < channels.length; c++) channels[c].set(out);
        return true;
    }
}

registerProcessor('wex5200-sound', Wex5200Sound);
