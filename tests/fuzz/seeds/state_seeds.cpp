// The state harness's seeds, made by the build from the current format so that they never go stale:
// the demo on our BIOS saved at several points of a game played on both models, each into
// SEEDS/<model>-<point>. REFUSED gets one state the loader turns away, of a format version it does
// not read, the yardstick of the harness's coverage.
//   state_seeds BIOS CART SEEDS REFUSED
#include "machine/machine.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> read(const char *path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The demo played: Start, the stick and fire, a keypad tone, BREAK.
void play(Machine &m, int frame) {
    Input in;
    if (frame == 130) in.controller[0].keypad = 1u << key_start;
    if (frame >= 150 && frame < 200) in.controller[0].pot_x = pot_high;
    if (frame >= 170 && frame < 190) in.controller[0].trigger = true;
    if (frame >= 210 && frame < 214) in.controller[0].keypad = 1u << 5;
    if (frame == 230) in.controller[0].top_button = true;
    m.input = in;
}

struct Point {
    const char *name;
    int frames;     // run before the save
    int32_t cycles; // and cycles into the next frame
};
const Point points[] = {
    {"reset", 0, 0},           {"title", 60, 0},  {"game", 140, 0},
    {"mid-frame", 180, 12345}, {"tone", 212, 57}, {"break", 231, 0},
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: state_seeds BIOS CART SEEDS REFUSED\n");
        return 64;
    }
    const std::vector<uint8_t> bios = read(argv[1]), cart = read(argv[2]);
    std::vector<uint8_t> state(state_size());
    for (const Model model : {Model::standard, Model::console})
        for (const Point &p : points) {
            auto m = std::make_unique<Machine>();
            m->model = model;
            clear_machine(*m);
            if (loadROM(*m, bios.data(), bios.size()) != 0 || loadCART(*m, cart.data(), cart.size()) != 0) {
                std::fprintf(stderr, "state_seeds: cannot load %s and %s\n", argv[1], argv[2]);
                return 1;
            }
            reset_machine(*m);
            for (int frame = 1; frame <= p.frames; ++frame) {
                play(*m, frame);
                run_frame(*m);
            }
            exec6502debug(*m, p.cycles);
            save_state(*m, state.data(), state.size());
            const std::string name = std::string(model_names[static_cast<int>(model)]) + "-" + p.name;
            if (!write(std::string(argv[3]) + "/" + name, state)) return 1;
        }
    state[8] = 1; // the version before the oldest a loader reads
    return write(std::string(argv[4]) + "/old-version", state) ? 0 : 1;
}
