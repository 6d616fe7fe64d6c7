// "@" in a case's text (a PATH, a directory) stands for the absolute path of
// the case's scratch tree. Header only: the fuzz targets have no test library.
#ifndef ROOT_MARKS_H
#define ROOT_MARKS_H

#include <string>

namespace vaktest {

inline std::string expandRoot(const std::string& text, const std::string& root)
{
    std::string out;
    for (char c : text) {
        if (c == '@')
            out += root;
        else
            out += c;
    }
    return out;
}

}  // namespace vaktest

#endif
