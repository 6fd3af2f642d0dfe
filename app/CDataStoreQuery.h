#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/CreateManager.h"
#include "platform/Files.h"
#include "report/CUrlRecord.h"
#include "report/RecordList.h"

// The program: built from the command line, it either asks for the usage text
// or runs one export. Each group of operations is defined in the folder of its
// subsystem.
class CDataStoreQuery {
  public:
    // Sets the defaults, reads the options, loads the category table, the host
    // name and the user list, and resolves the report path.
    CDataStoreQuery(int argc, const char16_t* const* argv);
    CDataStoreQuery(const CDataStoreQuery&) = delete;
    CDataStoreQuery& operator=(const CDataStoreQuery&) = delete;
    virtual ~CDataStoreQuery() = default;

    bool GetShowUsage() const { return showUsage; }
    std::u16string GetOutputPath() const { return outputPath; }
    void PrintUsage() const;
    // 0 when the report file exists after writing, else 1.
    std::int32_t Run();

    // Output path (app/)
    bool ResolveOutputPath(std::u16string& path);
    bool CreateDirectoryPath(const std::u16string& directory);
    std::u16string MakeDefaultFileName() const;

    // Local look-ups (system/)
    void LoadUsers();
    void LoadHostName();
    std::u16string AccountNameFromSid(const std::u16string& sidText) const;

    // Category names (report/)
    void LoadCategoryNames();
    std::u16string_view CategoryName(std::int32_t number);

    // Queries (datastore/)
    void BuildDateTimeFilters(NSVumoUtil::IHLPKELOManager& manager, VariantMapHolder& filter);
    void BuildQuery(NSVumoUtil::IHLPKELOManager& manager, const std::u16string& user,
                    const VariantMapHolder& filter, VariantMapHolder& query) const;
    HRESULT ExecuteQuery(NSVumoUtil::IHLPKELOManager& manager, const VariantMapHolder& query);
    void CollectResults(IVariantMap& result);
    void CategoryNamesFromList(VARIANT categories, CategoryNameList& names);

    // Records (report/)
    // Appends a visit's record, writing the records held so far into the
    // report first when the list has no room for it, and gives the room its
    // caller fills with the quoted URL (`urlUnits`) and then the date text
    // (`dateUnits`).
    char16_t* AppendRecord(std::size_t urlUnits, std::size_t dateUnits,
                           std::u16string_view userName, bool allowed,
                           const CategoryNameList& names);

    // Report (report/)
    void FormatDateTime(SYSTEMTIME utc, std::u16string& text) const;
    // Writes the records held into the report's temporary file, made (with
    // the header) when first needed, and empties the list.
    void FlushRecords();
    // Writes the rest and puts the complete report in its place.
    bool WriteReport();

  protected:
    // Declaration order is destruction order, reversed.
    std::u16string outputPath;
    std::u16string hostName;
    std::int32_t days = 365;
    bool showUsage = false;
    bool allUsers = false;
    // The visits not yet in the report file; when full, they are written
    // into it, so the whole log is never held.
    RecordList records;
    // The report's temporary file, made when the first records are written.
    enum class ReportState { kNotMade, kOpen, kCannotOpen };
    ReportState reportState = ReportState::kNotMade;
    platform::OutputFile reportFile;
    std::vector<std::u16string> users;
    // Number -> name, the names the category table's own texts (an unlisted
    // number has the empty name). Records refer to these texts.
    std::map<std::int32_t, std::u16string_view> categoryNames;
    // The names of small numbers once looked up (the map only grows), by
    // number, so that a visit's categories are named without a search.
    struct KnownCategoryName {
        bool known = false;
        std::u16string_view name;
    };
    static constexpr std::int32_t kCategoryNumbersByIndex = 256;
    std::array<KnownCategoryName, kCategoryNumbersByIndex> categoryNameByNumber{};
};
