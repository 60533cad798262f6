// The movie seam: the DirectShow graph, the MCI movie and the Flash control, as portable code
// reaches them. The Windows build installs the Win32 device (media/movie/win32/); the native
// build the headless one (media/movie/headless/), which records what it was asked for.
#pragma once

class MovieDevice {
public:
    virtual ~MovieDevice() = default;
    virtual void ReleaseMovieGraph() = 0;
    virtual void CloseMciMovie() = 0;
    virtual void ReleaseFlashControl() = 0;
};

extern MovieDevice* g_MovieDevice;
