// Every test program runs with the tests' own home, and so does every
// program it starts: nothing written there (settings, caches, the trash an
// apply fills) reaches the developer's.

#include <cstdlib>
#include <string>

namespace {

const bool kHomeSet = [] {
    const std::string home = TARVIK_TEST_HOME;
    const std::string folders[][2] = {{"HOME", home},
                                      {"XDG_CONFIG_HOME", home + "/.config"},
                                      {"XDG_DATA_HOME", home + "/.local/share"},
                                      {"XDG_CACHE_HOME", home + "/.cache"}};
    for (const auto& [name, value] : folders)
        setenv(name.c_str(), value.c_str(), 1);
    return true;
}();

}  // namespace
