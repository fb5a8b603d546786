// The main of every benchmark built on the benchmark library: the console is
// wired first, as in any program of it, then the benchmarks run.
#include <benchmark/benchmark.h>

#include "frontend/frontend_wire.h"

int main(int argc, char** argv) {
    console_wire();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
