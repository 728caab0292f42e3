find_package(benchmark REQUIRED)

add_executable(qor_benchmarks benchmarks/ProcessingBenchmarks.cpp)
qor_use_shared_code(qor_benchmarks)
target_link_libraries(qor_benchmarks PRIVATE benchmark::benchmark)
