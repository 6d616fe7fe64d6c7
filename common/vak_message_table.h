// A program's user-facing texts in one table: an enum of ids, and a row per
// id that keeps the id beside its texts, so that the compiler checks that the
// rows stand in the order of the ids. Header only, for the lean programs too.
#ifndef VAK_MESSAGE_TABLE_H
#define VAK_MESSAGE_TABLE_H

#include <cstddef>

namespace vak_messages {

// A row of a program that speaks English and Japanese.
template <typename Id>
struct Bilingual {
    Id id;
    const char* english;
    const char* japanese;
};

// A row of a program that speaks one language.
template <typename Id>
struct Monolingual {
    Id id;
    const char* text;
};

template <typename Id>
constexpr const char* textOf(const Bilingual<Id>& row, bool inJapanese)
{
    return inJapanese ? row.japanese : row.english;
}

// One row per id, from 0 to `count` - 1, each at its id's place.
template <typename Row, std::size_t N>
constexpr bool isTableInIdOrder(const Row (&rows)[N], int count)
{
    if (static_cast<int>(N) != count)
        return false;
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(rows[i].id) != i)
            return false;
    return true;
}

}  // namespace vak_messages

#endif
