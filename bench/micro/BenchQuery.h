#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

#include "app/CDataStoreQuery.h"

namespace micro {

// The program's object with its record list and report path within reach.
class BenchQuery : public CDataStoreQuery {
  public:
    BenchQuery();

    using CDataStoreQuery::outputPath;
    using CDataStoreQuery::records;
};

// Records shaped like a year of real browsing, added to `program`: URLs of
// some 50 characters, one to three category names, a few users.
void AddSampleRecords(BenchQuery& program, std::size_t count);

}  // namespace micro
