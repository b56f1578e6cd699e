// The machine model by its name on the command line.
#include "host/host.h"

#include <iterator>

bool parse_model(const std::string &name, Model &model) {
    for (size_t i = 0; i < std::size(model_names); ++i)
        if (name == model_names[i]) {
            model = static_cast<Model>(i);
            return true;
        }
    return false;
}
