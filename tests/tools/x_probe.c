/* Looks at the X display for the whole-program tests and the start-up bench,
 * which have no window manager and no screenshot tool:
 *
 *   x_probe wait-map <pid> <timeout ms>
 *       waits until a top-level window of process <pid> is mapped; prints
 *       "<monotonic seconds> <window id>"
 *   x_probe frames <pid> <timeout ms> <watch ms> [<at least>]
 *       waits for the mapping as above (printing "mapped <seconds> <id>"),
 *       then grabs the window's pixels every few milliseconds for <watch ms>,
 *       and longer until it has <at least> grabs;
 *       prints one line per grab: "<ms since mapped> <fraction of near-white
 *       pixels> <mean luma> <fraction of pixels unlike the top-left one>"
 *   x_probe popups
 *       prints how many pop-up windows (menus, tooltips) are shown now
 *   x_probe region <title> <x> <y> <width> <height>
 *       looks at one rectangle of the shown top-level window named <title>;
 *       prints "<fraction of near-white pixels> <mean luma> <window width>
 *       <window height>"
 *   x_probe close <title>
 *       asks the shown top-level window named <title> to close, as a window
 *       manager does when its close button is pressed (WM_DELETE_WINDOW)
 */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static long window_pid(Display *dpy, Window w) {
    Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", True);
    if (pid_atom == None) return -1;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = NULL;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1 && format == 32) {
        pid = (long)*(unsigned long *)data;
    }
    if (data) XFree(data);
    return pid;
}

static int ignore_errors(Display *dpy, XErrorEvent *e) {
    (void)dpy;
    (void)e;
    return 0;
}

/* The first shown top-level window for which `match` holds, or None. */
static Window find_shown(Display *dpy, int (*match)(Display *, Window, const void *), const void *wanted) {
    Window root_ret, parent, *children = NULL;
    unsigned int n = 0;
    Window found = None;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &children, &n)) return None;
    for (unsigned int i = 0; i < n && found == None; i++) {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(dpy, children[i], &attrs) && attrs.map_state == IsViewable &&
            !attrs.override_redirect && match(dpy, children[i], wanted)) {
            found = children[i];
        }
    }
    if (children) XFree(children);
    return found;
}

static int has_pid(Display *dpy, Window w, const void *pid) { return window_pid(dpy, w) == *(const long *)pid; }

static int has_name(Display *dpy, Window w, const void *title) {
    char *name = NULL;
    int same = XFetchName(dpy, w, &name) && name && strcmp(name, (const char *)title) == 0;
    if (name) XFree(name);
    return same;
}

/* A mapped top-level window of `pid` that exists already, or None. */
static Window mapped_window_of(Display *dpy, long pid) { return find_shown(dpy, has_pid, &pid); }

static Window wait_map(Display *dpy, long pid, int timeout_ms, double *mapped_at) {
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);
    Window w = mapped_window_of(dpy, pid);
    if (w != None) {
        *mapped_at = now();
        return w;
    }
    double deadline = now() + timeout_ms / 1000.0;
    int fd = ConnectionNumber(dpy);
    while (now() < deadline) {
        while (XPending(dpy)) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect && window_pid(dpy, event.xmap.window) == pid) {
                *mapped_at = now();
                return event.xmap.window;
            }
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        struct timeval tv = {0, 20000};
        select(fd + 1, &fds, NULL, NULL, &tv);
    }
    return None;
}

static int grab(Display *dpy, Window w, double *white, double *luma, double *drawn) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, w, &attrs) || attrs.map_state != IsViewable) return 0;
    XImage *image = XGetImage(dpy, w, 0, 0, (unsigned)attrs.width, (unsigned)attrs.height, AllPlanes, ZPixmap);
    if (!image) return 0;
    unsigned long whites = 0, total = 0, unlike = 0;
    double sum = 0;
    unsigned long corner = XGetPixel(image, 0, 0);
    /* Every fourth pixel each way is plenty for a colour check. */
    for (int y = 0; y < attrs.height; y += 4) {
        for (int x = 0; x < attrs.width; x += 4) {
            unsigned long p = XGetPixel(image, x, y);
            unsigned r = (p & image->red_mask) >> 16, g = (p & image->green_mask) >> 8, b = p & image->blue_mask;
            double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            sum += l;
            if (r > 220 && g > 220 && b > 220) whites++;
            unsigned cr = (corner & image->red_mask) >> 16, cg = (corner & image->green_mask) >> 8,
                     cb = corner & image->blue_mask;
            if (abs((int)r - (int)cr) > 24 || abs((int)g - (int)cg) > 24 || abs((int)b - (int)cb) > 24) unlike++;
            total++;
        }
    }
    XDestroyImage(image);
    if (!total) return 0;
    *white = (double)whites / (double)total;
    *luma = sum / (double)total;
    *drawn = (double)unlike / (double)total;
    return 1;
}

static int count_popups(Display *dpy) {
    Window root_ret, parent, *children = NULL;
    unsigned int n = 0;
    int count = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &children, &n)) return 0;
    for (unsigned int i = 0; i < n; i++) {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(dpy, children[i], &attrs) && attrs.map_state == IsViewable && attrs.override_redirect &&
            attrs.width > 1 && attrs.height > 1) {
            count++;
        }
    }
    if (children) XFree(children);
    return count;
}

static int region(Display *dpy, const char *title, int x, int y, int width, int height) {
    Window w = find_shown(dpy, has_name, title);
    if (w == None) {
        fprintf(stderr, "x_probe: no shown window named %s\n", title);
        return 1;
    }
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, w, &attrs) || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        x + width > attrs.width || y + height > attrs.height) {
        fprintf(stderr, "x_probe: the rectangle is not inside the window\n");
        return 1;
    }
    XImage *image = XGetImage(dpy, w, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!image) return 1;
    unsigned long whites = 0, total = 0;
    double sum = 0;
    for (int py = 0; py < height; py++) {
        for (int px = 0; px < width; px++) {
            unsigned long p = XGetPixel(image, px, py);
            unsigned r = (p & image->red_mask) >> 16, g = (p & image->green_mask) >> 8, b = p & image->blue_mask;
            sum += 0.2126 * r + 0.7152 * g + 0.0722 * b;
            if (r > 220 && g > 220 && b > 220) whites++;
            total++;
        }
    }
    XDestroyImage(image);
    printf("%.4f %.1f %d %d\n", (double)whites / (double)total, sum / (double)total, attrs.width, attrs.height);
    return 0;
}

static int close_window(Display *dpy, const char *title) {
    Window w = find_shown(dpy, has_name, title);
    if (w == None) {
        fprintf(stderr, "x_probe: no shown window named %s\n", title);
        return 1;
    }
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &event);
    XSync(dpy, False);
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 3 && strcmp(argv[1], "close") == 0) {
        Display *dpy = XOpenDisplay(NULL);
        if (!dpy) return 2;
        XSetErrorHandler(ignore_errors);
        return close_window(dpy, argv[2]);
    }
    if (argc == 2 && strcmp(argv[1], "popups") == 0) {
        Display *dpy = XOpenDisplay(NULL);
        if (!dpy) return 2;
        XSetErrorHandler(ignore_errors);
        printf("%d\n", count_popups(dpy));
        return 0;
    }
    if (argc == 7 && strcmp(argv[1], "region") == 0) {
        Display *dpy = XOpenDisplay(NULL);
        if (!dpy) return 2;
        XSetErrorHandler(ignore_errors);
        return region(dpy, argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));
    }
    if (argc < 4) {
        fprintf(stderr, "usage: x_probe wait-map <pid> <timeout ms> | frames <pid> <timeout ms> <watch ms>\n");
        return 2;
    }
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "x_probe: no display\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors);
    long pid = strtol(argv[2], NULL, 10);
    int timeout_ms = atoi(argv[3]);
    double mapped_at = 0;
    Window w = wait_map(dpy, pid, timeout_ms, &mapped_at);
    if (w == None) {
        fprintf(stderr, "x_probe: no window of %ld was mapped\n", pid);
        return 1;
    }
    if (strcmp(argv[1], "wait-map") == 0) {
        printf("%.6f 0x%lx\n", mapped_at, (unsigned long)w);
        return 0;
    }
    if (strcmp(argv[1], "frames") == 0 && argc >= 5) {
        printf("mapped %.6f 0x%lx\n", mapped_at, (unsigned long)w);
        double until = mapped_at + atoi(argv[4]) / 1000.0;
        /* A slow machine grabs less often: it goes on until it has this many,
         * for at most a minute more. */
        int at_least = argc >= 6 ? atoi(argv[5]) : 0;
        int grabbed = 0;
        while (now() < until || (grabbed < at_least && now() < until + 60)) {
            double white, luma, drawn;
            double at = now();
            if (grab(dpy, w, &white, &luma, &drawn)) {
                printf("%.1f %.4f %.1f %.4f\n", (at - mapped_at) * 1000, white, luma, drawn);
                ++grabbed;
            }
            fflush(stdout);
            struct timespec pause = {0, 15000000};
            nanosleep(&pause, NULL);
        }
        return 0;
    }
    fprintf(stderr, "x_probe: unknown command %s\n", argv[1]);
    return 2;
}
