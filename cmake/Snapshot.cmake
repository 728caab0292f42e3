# Editor snapshots: opens a built module's editor through the VST3 hosting and saves it as a PNG.
add_executable(qor-snapshot tools/snapshot/Snapshot.cpp)
qor_use_shared_code(qor-snapshot)
target_link_libraries(qor-snapshot PRIVATE qor_hosting)
