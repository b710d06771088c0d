// A program whose own text is UTF-8 and stays so: characters that code page 932 lacks ("é", "ü", "©", "€")
// compile, its printf writes them as UTF-8, and fopen creates a file by its UTF-8 name. It hands the engine
// no text. Run in an empty folder: prints the line below and creates "日本語.txt".
#include "dazar.h"
#include <cstdio>

int main() {
    printf("café über © 2024 5 € こんにちは\n");
    FILE* f = fopen("日本語.txt", "w");
    if (!f) return 1;
    fprintf(f, "%d\n", IsLibraryStarted());
    fclose(f);
    return 0;
}
