#include <cstdio>
int main() {
    std::puts("velmora-sim: not built yet");
    return 0;
}
