// vktone MUSIC.ogg CLICK.wav: writes the demo's generated music and click.
#include <cstdio>

#include "vktone/tone.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: vktone MUSIC.ogg CLICK.wav\n", stderr);
        return 2;
    }
    if (!vktone::WriteOgg(argv[1], vktone::Compose())) {
        std::fprintf(stderr, "vktone: cannot write %s\n", argv[1]);
        return 1;
    }
    if (!vktone::WriteClickWav(argv[2])) {
        std::fprintf(stderr, "vktone: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
