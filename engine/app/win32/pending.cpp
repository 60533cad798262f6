// Windows-only functions of engine parts that are not built yet. Each stays empty until its
// part lands; the part that implements one removes it from here.
