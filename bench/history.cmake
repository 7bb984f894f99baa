# The history index: building it from logs, searching it, logging with it.
if(TARGET clientcore)
  zevi_add_benchmark(bench_history SOURCES history/HistoryBench.cpp LIBS zevi::clientcore)
endif()
