find_package(benchmark REQUIRED)

add_executable(qor_benchmarks benchmarks/ProcessingBenchmarks.cpp benchmarks/EditorBenchmarks.cpp)
qor_use_shared_code(qor_benchmarks)
target_link_libraries(qor_benchmarks PRIVATE benchmark::benchmark)
