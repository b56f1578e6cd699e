// The options the window's and the headless runs' command lines share.
#include "host/host.h"

std::string machine_option(const std::string &option, const std::string &value, Model &model,
                           CartLayout &layout) {
    if (option == "--model")
        return parse_model(value.c_str(), model) ? ""
                                                 : "--model takes standard or console, not '" + value + "'";
    return parse_layout(value.c_str(), layout) ? "" : "--layout takes linear or halves, not '" + value + "'";
}
