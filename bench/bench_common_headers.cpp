// The program the benchmarks' precompiled header is made for (bench/CMakeLists.txt): its flags are
// theirs, and the benchmarks start from its header. It does nothing.
int main() { return 0; }
