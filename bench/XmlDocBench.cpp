// The XML reader over texts that nest deeply, well formed or not, at two sizes:
// 20,000 and 80,000 start tags. The floor is the same number of elements side
// by side, closed, read by the same reader in the same run: the ratio says what
// nesting costs beyond the elements themselves, and the time per size shows
// whether it grows with the text (a four times larger text takes about four
// times as long) or faster. Each figure is the median of several rounds.
// Measure in a Release folder configured without QZ_SANITIZE (ninja bench_xmldoc).
//
// Usage: bench_xmldoc [ROUNDS]
#include "shared/XmlDoc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string Repeat(const std::string& unit, int count)
{
    std::string out;
    out.reserve(unit.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out += unit;
    return out;
}

// The median seconds of one parse of `text`, and the reader's own count of its work.
double MedianParse(const std::string& text, int rounds, std::size_t& work)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point start = Clock::now();
        CXmlDoc doc(text);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        work = doc.ParseWork();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    struct Shape {
        const char* name;
        std::function<std::string(int)> text;
    };
    const std::vector<Shape> shapes = {
        {"unclosed <a> x n", [](int n) { return Repeat("<a>", n); }},
        {"unclosed, then </b> x n", [](int n) { return Repeat("<a>", n) + Repeat("</b>", n); }},
        {"nested and closed", [](int n) { return Repeat("<a>", n) + Repeat("</a>", n); }},
        {"<r>, <a> x n, </r>", [](int n) { return "<r>" + Repeat("<a>", n) + "</r>"; }},
        {"tag-bar groups nested", [](int n) {
             return Repeat("<group title=\"g\" contents=\"\" id=\"1\">", n) + Repeat("</group>", n);
         }},
    };
    std::printf("%-26s %8s %12s %12s %10s\n", "shape", "tags", "seconds", "floor", "ratio");
    for (const int n : {20000, 80000}) {
        std::size_t floorWork = 0;
        const double floor = MedianParse("<r>" + Repeat("<a/>", n) + "</r>", rounds, floorWork);
        for (const Shape& shape : shapes) {
            std::size_t work = 0;
            const double seconds = MedianParse(shape.text(n), rounds, work);
            std::printf("%-26s %8d %12.6f %12.6f %10.2f  (work %zu)\n", shape.name, n, seconds, floor,
                        seconds / floor, work);
        }
    }
    return 0;
}
