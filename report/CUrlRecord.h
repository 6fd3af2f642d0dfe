#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// At most the first five category names of a visit, the only ones the report
// shows, so a visit with a huge list costs no more than one with five. Each
// name refers to a text that outlives the list (the category table's own).
class CategoryNameList {
  public:
    static constexpr std::size_t kMost = 5;

    // Keeps `name` while fewer than five are held.
    void Add(std::u16string_view name) {
        if (count_ < kMost) {
            names_[count_++] = name;
        }
    }
    bool Full() const { return count_ == kMost; }
    std::size_t size() const { return count_; }
    std::u16string_view operator[](std::size_t index) const { return names_[index]; }

  private:
    std::array<std::u16string_view, kMost> names_{};
    std::size_t count_ = 0;
};

// One visit as the report shows it: a plain value whose texts never change.
// `url` carries its own surrounding quotes. The URL, the date text and the
// account label are stored by the record list that holds the record; the
// action and the category names are constant texts of the program.
struct CUrlRecord {
    std::u16string_view url;
    std::u16string_view dateText;
    std::u16string_view userName;
    std::u16string_view action;
    CategoryNameList categories;
};
