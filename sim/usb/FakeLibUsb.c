/* A stand-in libusb-1.0 with only libusb_init and libusb_exit, for the binding's loading
 * failures: a function it lacks, and (built with FAKE_LIBUSB_INIT_RESULT < 0) a context
 * it refuses. Built with FAKE_LIBUSB_RECORDING it also has
 * libusb_handle_events_timeout_completed, which records the time-out it is given. */

#ifndef FAKE_LIBUSB_INIT_RESULT
#define FAKE_LIBUSB_INIT_RESULT 0
#endif

struct libusb_context {
    int unused;
};

static struct libusb_context the_context;

int libusb_init(struct libusb_context** ctx)
{
    if (FAKE_LIBUSB_INIT_RESULT == 0 && ctx != 0) {
        *ctx = &the_context;
    }
    return FAKE_LIBUSB_INIT_RESULT;
}

void libusb_exit(struct libusb_context* ctx)
{
    (void)ctx;
}

#ifdef FAKE_LIBUSB_RECORDING
#include <stdatomic.h>
#include <sys/time.h>
#include <time.h>

static _Atomic long recorded_seconds;
static _Atomic long recorded_microseconds;
static _Atomic int recorded_calls;

int libusb_handle_events_timeout_completed(struct libusb_context* ctx, struct timeval* tv, int* completed)
{
    const struct timespec pause = {0, 100000};
    (void)ctx;
    (void)completed;
    if (tv != 0) {
        atomic_store(&recorded_seconds, (long)tv->tv_sec);
        atomic_store(&recorded_microseconds, (long)tv->tv_usec);
    }
    atomic_fetch_add(&recorded_calls, 1);
    nanosleep(&pause, 0);
    return 0;
}

/* The time-out of the last call and the number of calls so far. */
int fake_libusb_recorded_timeout(long* seconds, long* microseconds)
{
    *seconds = atomic_load(&recorded_seconds);
    *microseconds = atomic_load(&recorded_microseconds);
    return atomic_load(&recorded_calls);
}
#endif
