// WriteReport: every record as one UTF-16LE row.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/micro/BenchQuery.h"
#include "tests/support/ScratchFolder.h"

namespace micro {
namespace {

void BM_WriteRow(benchmark::State& state) {
    const test_support::ScratchFolder folder;
    for (auto _ : state) {
        state.PauseTiming();
        BenchQuery program;
        AddSampleRecords(program, static_cast<std::size_t>(state.range(0)));
        program.outputPath = (folder.Path() / "report.csv").u16string();
        state.ResumeTiming();
        if (!program.WriteReport()) {
            state.SkipWithError("report not written");
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) *
        static_cast<std::int64_t>(std::filesystem::file_size(folder.Path() / "report.csv")));
}
BENCHMARK(BM_WriteRow)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace micro
