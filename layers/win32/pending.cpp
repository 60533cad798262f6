// Windows-only functions whose objects belong to layer and text parts not built yet. Each
// stays empty until its part lands; the part that implements one removes it from here.
