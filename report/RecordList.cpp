#include "report/RecordList.h"

#include <algorithm>

char16_t* RecordList::TextRoom(std::size_t units) {
    if (!texts_) {
        texts_ = std::make_unique_for_overwrite<char16_t[]>(kTextUnits);
        records_.reserve(kMostRecords);
    }
    if (units <= kTextUnits - textsUsed_) {
        char16_t* room = texts_.get() + textsUsed_;
        textsUsed_ += units;
        return room;
    }
    return largeTexts_.emplace_back(units, u'\0').data();
}

char16_t* RecordList::Append(std::size_t urlUnits, std::size_t dateUnits,
                             std::u16string_view userName, std::u16string_view action,
                             const CategoryNameList& categories) {
    const std::size_t textUnits = urlUnits + dateUnits + userName.size();
    char16_t* const texts = TextRoom(textUnits);
    char16_t* const label = texts + urlUnits + dateUnits;
    std::copy(userName.begin(), userName.end(), label);
    records_.push_back(CUrlRecord{{texts, urlUnits},
                                  {texts + urlUnits, dateUnits},
                                  {label, userName.size()},
                                  action,
                                  categories});
    return texts;
}

void RecordList::clear() {
    records_.clear();
    textsUsed_ = 0;
    largeTexts_.clear();
}
