// Scrambles a plain text into the form the booter stores: a text with decoy
// characters and a table of positions, entry 0 being the plain length.
#ifndef VAK_SCRAMBLER_H
#define VAK_SCRAMBLER_H

#include <random>
#include <string>
#include <vector>

struct ScrambledText {
    std::string text;
    std::vector<int> numbers;
};

ScrambledText scramble(const std::string& plain, std::mt19937& rng);
std::string unscramble(const ScrambledText& scrambled);
// C++ source of the file-scope data for one hidden name.
std::string emitHiddenName(const std::string& tag, const ScrambledText& scrambled);

#endif
