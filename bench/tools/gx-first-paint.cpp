// Start-up to first paint of a program, seen from outside on an X server, so
// that any program can be timed the same way (bench/compare-inkscape.sh,
// bench/guard-interaction.py):
//
//   gx_first_paint [--colour R,G,B] [--tolerance T] [--settle S] [--timeout S] -- PROGRAM ARGS...
//
// starts PROGRAM and watches the screen: every few milliseconds it reads the
// root window's pixels and counts those within T (per channel, default 8) of
// the colour (default 0,170,80: the fill of the benchmark documents' text).
// When the count has stayed the same for S seconds (default 1.5), the
// program is ended (SIGTERM, then SIGKILL), and three lines are printed:
//
//   map SECONDS          the first top-level window mapped
//   first-paint SECONDS  the first screen with at least 90 % of the final count
//   pixels N             the final count
//
// Times are from just before the program was started. It fails (status 1)
// when no window maps or the colour never shows within the timeout (default
// 30 s).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int fail(const char* message)
{
    std::fprintf(stderr, "gx_first_paint: %s\n", message);
    return 1;
}

bool parseSeconds(const char* text, double* value)
{
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end && end != text && *end == '\0' && std::isfinite(*value) && *value > 0.0 && *value <= 600.0;
}

bool parseColour(const char* text, int rgb[3])
{
    return std::sscanf(text, "%d,%d,%d", &rgb[0], &rgb[1], &rgb[2]) == 3 && rgb[0] >= 0 && rgb[0] <= 255
           && rgb[1] >= 0 && rgb[1] <= 255 && rgb[2] >= 0 && rgb[2] <= 255;
}

// The screen's pixels, through shared memory when the server offers it.
class ScreenReader
{
public:
    explicit ScreenReader(Display* display)
        : m_display(display)
        , m_root(DefaultRootWindow(display))
    {
        XWindowAttributes attributes;
        XGetWindowAttributes(display, m_root, &attributes);
        m_width = attributes.width;
        m_height = attributes.height;
        if (XShmQueryExtension(display)) {
            m_image = XShmCreateImage(display, attributes.visual, unsigned(attributes.depth), ZPixmap, nullptr,
                                      &m_segment, unsigned(m_width), unsigned(m_height));
            if (m_image) {
                m_segment.shmid = shmget(IPC_PRIVATE, size_t(m_image->bytes_per_line) * size_t(m_height),
                                         IPC_CREAT | 0600);
                m_segment.shmaddr = m_image->data = static_cast<char*>(shmat(m_segment.shmid, nullptr, 0));
                m_segment.readOnly = False;
                if (m_segment.shmid < 0 || m_segment.shmaddr == reinterpret_cast<char*>(-1)
                    || !XShmAttach(display, &m_segment)) {
                    XDestroyImage(m_image);
                    m_image = nullptr;
                } else {
                    XSync(display, False);
                    shmctl(m_segment.shmid, IPC_RMID, nullptr);
                }
            }
        }
    }

    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Before the display closes.
    ~ScreenReader()
    {
        if (m_image) {
            XShmDetach(m_display, &m_segment);
            XDestroyImage(m_image);
            shmdt(m_segment.shmaddr);
        }
    }

    // Pixels within `tolerance` of `rgb` on the whole screen; -1 when the
    // screen could not be read.
    long count(const int rgb[3], int tolerance)
    {
        XImage* image = nullptr;
        bool shared = false;
        if (m_image && XShmGetImage(m_display, m_root, m_image, 0, 0, AllPlanes)) {
            image = m_image;
            shared = true;
        } else {
            image = XGetImage(m_display, m_root, 0, 0, unsigned(m_width), unsigned(m_height), AllPlanes, ZPixmap);
        }
        if (!image || image->bits_per_pixel != 32) {
            if (image && !shared)
                XDestroyImage(image);
            return -1;
        }
        long found = 0;
        for (int y = 0; y < m_height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(image->data + size_t(y) * size_t(image->bytes_per_line));
            for (int x = 0; x < m_width; ++x) {
                const uint32_t p = row[x];
                const int r = int((p >> 16) & 0xff);
                const int g = int((p >> 8) & 0xff);
                const int b = int(p & 0xff);
                if (std::abs(r - rgb[0]) <= tolerance && std::abs(g - rgb[1]) <= tolerance
                    && std::abs(b - rgb[2]) <= tolerance)
                    ++found;
            }
        }
        if (!shared)
            XDestroyImage(image);
        return found;
    }

private:
    Display* m_display;
    Window m_root;
    int m_width = 0;
    int m_height = 0;
    XImage* m_image = nullptr;
    XShmSegmentInfo m_segment{};
};

void endProgram(pid_t child)
{
    // The program leads a process group of its own: helpers it started go too.
    kill(-child, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    int rgb[3] = {0, 170, 80};
    int tolerance = 8;
    double settle = 1.5;
    double timeout = 30.0;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc)
            return fail("an option lacks its value");
        const char* value = argv[++i];
        if (option == "--colour") {
            if (!parseColour(value, rgb))
                return fail("the colour must be R,G,B with each 0 to 255");
        } else if (option == "--tolerance") {
            tolerance = std::atoi(value);
            if (tolerance < 0 || tolerance > 64)
                return fail("the tolerance must be 0 to 64");
        } else if (option == "--settle") {
            if (!parseSeconds(value, &settle))
                return fail("the settling time must be a number of seconds");
        } else if (option == "--timeout") {
            if (!parseSeconds(value, &timeout))
                return fail("the timeout must be a number of seconds");
        } else {
            return fail("unknown option (usage: gx_first_paint [options] -- PROGRAM ARGS...)");
        }
    }
    if (i >= argc)
        return fail("no program to start");

    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return fail("no X server (DISPLAY)");
    auto screenReader = std::make_unique<ScreenReader>(display);
    ScreenReader& screen = *screenReader;
    const long before = screen.count(rgb, tolerance);
    if (before != 0) {
        screenReader.reset();
        XCloseDisplay(display);
        return fail(before < 0 ? "the screen could not be read (a 24- or 32-bit screen is needed)"
                               : "the colour already shows on the screen before the program starts");
    }
    // Top-level windows announce their mapping to the root.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0)
        return fail("the program could not be started");
    if (child == 0) {
        setpgid(0, 0);
        execvp(argv[i], argv + i);
        std::perror("gx_first_paint: exec");
        _exit(127);
    }
    setpgid(child, child);

    const auto seconds = [&](Clock::time_point t) { return std::chrono::duration<double>(t - start).count(); };
    double mapped = -1.0;
    struct Sample
    {
        double at;
        long count;
    };
    std::vector<Sample> samples;
    long last = 0;
    Clock::time_point lastChange = start;
    bool exited = false;
    while (true) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && mapped < 0 && !event.xmap.override_redirect)
                mapped = seconds(Clock::now());
        }
        const Clock::time_point now = Clock::now();
        const long count = screen.count(rgb, tolerance);
        samples.push_back({seconds(now), count});
        if (count != last) {
            last = count;
            lastChange = now;
        }
        if (last > 0 && std::chrono::duration<double>(now - lastChange).count() >= settle)
            break;
        if (seconds(now) > timeout)
            break;
        if (waitpid(child, nullptr, WNOHANG) == child) {
            exited = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!exited)
        endProgram(child);
    screenReader.reset();
    XCloseDisplay(display);
    if (exited)
        return fail("the program ended before its picture settled");
    if (mapped < 0)
        return fail("no window was mapped");
    if (last <= 0)
        return fail("the colour never showed (wrong colour, or the program showed nothing)");
    double firstPaint = -1.0;
    for (const Sample& sample : samples) {
        if (sample.count * 10 >= last * 9) {
            firstPaint = sample.at;
            break;
        }
    }
    std::printf("map %.4f\nfirst-paint %.4f\npixels %ld\n", mapped, firstPaint, last);
    return 0;
}
