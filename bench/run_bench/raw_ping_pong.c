/* Raw TCP ping-pong on loopback between two processes, as the simulator and the processor peer are: one side
 * sends REQUEST_BYTES, the other answers with RESPONSE_BYTES once it has read them all, EXCHANGES times.
 * Prints "exchanges N mean_ns M median_ns D" for the round trips after a short warm-up.
 * usage: raw_ping_pong REQUEST_BYTES RESPONSE_BYTES EXCHANGES */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// The caps bound the work: 10,000,000 exchanges need 80 MB of 8-byte samples, and the larger
// message, at most 1 MiB, sets the buffer's size.
enum { kWarmUp = 200, kMaxBytes = 1 << 20, kMaxExchanges = 10000000, kTimeLimitSeconds = 60 };

// Repeats the call until all n bytes have moved, because a stream socket may transfer fewer: a
// read of 100 bytes can return 60 and then 40. An interrupted call is retried; an error or the end
// of the stream gives -1.
static int exact(int fd, unsigned char* buffer, size_t n, int reading) {
    size_t done = 0;
    while (done < n) {
        ssize_t k = reading ? read(fd, buffer + done, n - done) : write(fd, buffer + done, n - done);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return -1;
        done += (size_t)k;
    }
    return 0;
}

static long parse(const char* text, long low, long high) {
    char* end = NULL;
    // strtol reports overflow only through errno, so it is cleared first. The -1 for bad text
    // cannot be mistaken for a value, since callers pass a low bound of 1.
    errno = 0;
    long value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return -1;
    return value;
}

static int compare(const void* a, const void* b) {
    long long x = *(const long long*)a, y = *(const long long*)b;
    // Yields -1, 0 or 1 from two comparisons; a long long difference might not fit the int that
    // qsort expects.
    return (x > y) - (x < y);
}

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void no_delay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int main(int argc, char** argv) {
    long request = argc == 4 ? parse(argv[1], 1, kMaxBytes) : -1;
    long response = argc == 4 ? parse(argv[2], 1, kMaxBytes) : -1;
    long exchanges = argc == 4 ? parse(argv[3], 1, kMaxExchanges) : -1;
    if (request < 0 || response < 0 || exchanges < 0) {
        fprintf(stderr, "usage: raw_ping_pong REQUEST_BYTES RESPONSE_BYTES EXCHANGES\n");
        return 2;
    }
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0, so bind lets the kernel pick one, and getsockname writes it back into
    // address for the parent's connect.
    if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, (struct sockaddr*)&address, &length) != 0) {
        perror("raw_ping_pong: listen");
        return 1;
    }
    unsigned char* buffer = calloc(1, (size_t)(request > response ? request : response));
    long long* samples = malloc(sizeof(long long) * (size_t)exchanges);
    if (buffer == NULL || samples == NULL) return 1;
    long total = exchanges + kWarmUp;
    // The alarm ends the parent through SIGALRM's default action; a forked child does not inherit
    // it.
    alarm(kTimeLimitSeconds);

    // The socket is listening before the fork, so the parent's connect can queue even if the child
    // has not reached accept yet.
    pid_t child = fork();
    if (child < 0) {
        perror("raw_ping_pong: fork");
        return 1;
    }
    if (child == 0) {  // the answering side
        int fd = accept(listener, NULL, NULL);
        if (fd < 0) _exit(1);
        no_delay(fd);
        for (long i = 0; i < total; ++i)
            if (exact(fd, buffer, (size_t)request, 1) != 0 || exact(fd, buffer, (size_t)response, 0) != 0)
                _exit(1);
        _exit(0);
    }
    close(listener);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0) {
        perror("raw_ping_pong: connect");
        kill(child, SIGKILL);
        return 1;
    }
    no_delay(fd);
    for (long i = 0; i < total; ++i) {
        long long start = now_ns();
        if (exact(fd, buffer, (size_t)request, 0) != 0 || exact(fd, buffer, (size_t)response, 1) != 0) {
            fprintf(stderr, "raw_ping_pong: connection lost\n");
            kill(child, SIGKILL);
            return 1;
        }
        // Warm-up rounds are exchanged but not stored: round 200 fills samples[0].
        if (i >= kWarmUp) samples[i - kWarmUp] = now_ns() - start;
    }
    close(fd);
    int status = 0;
    waitpid(child, &status, 0);
    long long sum = 0;
    for (long i = 0; i < exchanges; ++i) sum += samples[i];
    qsort(samples, (size_t)exchanges, sizeof *samples, compare);
    // After sorting, index exchanges / 2 is the median, or the upper middle value for an even
    // count: with 4 samples, the third smallest.
    printf("exchanges %ld mean_ns %lld median_ns %lld\n", exchanges, sum / exchanges, samples[exchanges / 2]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
