#include <string_view>

#include "app/CDataStoreQuery.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "report/Utf16LeWriter.h"

namespace {

constexpr std::u16string_view kHeaderPieces[] = {
    u"HOSTNAME,",   u"DATE,",       u"URL,",        u"USERNAME,",   u"ACTION,",
    u"CATEGORY 1,", u"CATEGORY 2,", u"CATEGORY 3,", u"CATEGORY 4,", u"CATEGORY 5\n",
};

constexpr std::size_t kCategoryColumns = 5;

}  // namespace

char16_t* CDataStoreQuery::AppendRecord(std::size_t urlUnits, std::size_t dateUnits,
                                        std::u16string_view userName, bool allowed,
                                        const CategoryNameList& names) {
    if (!records.HasRoom(urlUnits + dateUnits + userName.size())) {
        FlushRecords();
    }
    return records.Append(
        urlUnits, dateUnits, userName,
        allowed ? std::u16string_view(u"ALLOWED") : std::u16string_view(u"DENIED"), names);
}

void CDataStoreQuery::FlushRecords() {
    // A file that cannot be made is told of once the queries are done, as if
    // it had been opened only then; their records have nowhere to go.
    if (reportState == ReportState::kNotMade) {
        reportState = reportFile.Open(outputPath) ? ReportState::kOpen : ReportState::kCannotOpen;
        if (reportState == ReportState::kOpen) {
            Utf16LeWriter writer(reportFile);
            writer.WriteByteOrderMark();
            for (const std::u16string_view piece : kHeaderPieces) {
                writer.Write(piece);
            }
        }
    }
    if (reportState == ReportState::kOpen) {
        Utf16LeWriter writer(reportFile);
        // Values are written as they are held: no quoting, no escaping.
        // Every value, the last category included, is followed by a comma.
        for (const CUrlRecord& record : records) {
            for (const std::u16string_view value : {std::u16string_view(hostName), record.dateText,
                                                    record.url, record.userName, record.action}) {
                writer.Write(value);
                writer.Write(u",");
            }
            for (std::size_t i = 0; i < kCategoryColumns; ++i) {
                if (i < record.categories.size()) {
                    writer.Write(record.categories[i]);
                }
                writer.Write(u",");
            }
            writer.Write(u"\n");
        }
    }
    records.clear();
}

bool CDataStoreQuery::WriteReport() {
    FlushRecords();
    if (reportState == ReportState::kCannotOpen) {
        platform::ConsoleWriteWide(u"Failure opening " + outputPath + u" file");
        return false;
    }
    // A report cut short by a failed write is no report: it never takes the
    // old one's place, and the run must not end as a success.
    switch (reportFile.Commit()) {
        case platform::CommitResult::kPlaced:
            return platform::PathExists(outputPath);
        case platform::CommitResult::kCannotPlace:
            platform::ConsoleWriteWide(u"Failure opening " + outputPath + u" file");
            return false;
        case platform::CommitResult::kNotWritten:
            break;
    }
    return false;
}
