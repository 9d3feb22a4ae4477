// Placeholder until the store lands: builds nothing.
#include <cstdio>
int main() {
    std::puts("velmora-mkdb: not built yet");
    return 0;
}
