// How fast a dialog fills a 1000-row table through inner HTML and reads back its 1000 check boxes by
// id, beside, in the same run, the yardstick: libxml2 parsing the same markup as a page and writing
// it out again with its own serializer. The fill and read-back should cost at most twice as much;
// the run ends with that ratio.
//
//     bench_html_document [--benchmark_filter=...] [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <cstdio>
#include <map>
#include <string>

#include "os/HtmlDocument.h"

namespace {

constexpr int ROWS = 1000;

// The rows of a list page: a check box, a name and a path each, as the control centre's tables.
std::string tableMarkup() {
    std::string html = "<table class=\"tablerows\"><tr><th>Name</th><th>Path</th></tr>";
    for (int row = 0; row < ROWS; ++row) {
        const std::string n = std::to_string(row);
        html += "<tr onclick=\"MM_selectRow(this)\"><td><input type=\"checkbox\" id=\"item" + n + "\"" +
                (row % 2 == 0 ? " checked" : "") + "></td><td class=\"name\">program" + n +
                ".exe</td><td title=\"C:\\Program Files\\Vendor\\program" + n + ".exe\">C:\\Program Files\\Vendor\\program" + n +
                ".exe</td></tr>";
    }
    return html + "</table>";
}

const std::string& markup() {
    static const std::string html = tableMarkup();
    return html;
}

void BM_FillTableAndReadCheckBoxes(benchmark::State& state) {
    os::HtmlDocument document("<html><body><div id=\"quarantine_table\"></div></body></html>");
    const std::wstring html(markup().begin(), markup().end());
    std::wstring ids[ROWS];
    for (int row = 0; row < ROWS; ++row) ids[row] = L"item" + std::to_wstring(row);
    int checked = 0;
    for (auto _ : state) {
        document.getElementById(L"quarantine_table").setInnerHTML(html);
        for (const std::wstring& id : ids) checked += document.getElementById(id).checked() ? 1 : 0;
    }
    benchmark::DoNotOptimize(checked);
    if (checked != static_cast<int>(state.iterations()) * ROWS / 2) state.SkipWithError("check boxes read wrong");
}
BENCHMARK(BM_FillTableAndReadCheckBoxes)->Unit(benchmark::kMillisecond);

// The yardstick: the same markup through libxml2 alone, parsed and written out again.
void BM_Yardstick_Libxml2ParseAndSerialize(benchmark::State& state) {
    const std::string page = "<html><body><div id=\"quarantine_table\">" + markup() + "</div></body></html>";
    std::size_t written = 0;
    for (auto _ : state) {
        htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                                        HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
        xmlChar* out = nullptr;
        int size = 0;
        htmlDocDumpMemory(doc, &out, &size);
        written += static_cast<std::size_t>(size);
        xmlFree(out);
        xmlFreeDoc(doc);
    }
    benchmark::DoNotOptimize(written);
}
BENCHMARK(BM_Yardstick_Libxml2ParseAndSerialize)->Unit(benchmark::kMillisecond);

// Reports as the console does and keeps each benchmark's time for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean") {
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto host = reporter.times.find("BM_FillTableAndReadCheckBoxes");
    const auto yardstick = reporter.times.find("BM_Yardstick_Libxml2ParseAndSerialize");
    if (host != reporter.times.end() && yardstick != reporter.times.end() && yardstick->second > 0) {
        std::printf("fill and read-back / libxml2 parse and serialize: %.2f (goal: at most 2)\n",
                    host->second / yardstick->second);
    }
    benchmark::Shutdown();
    return 0;
}
