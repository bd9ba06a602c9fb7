/* The board without a board: simavr runs the firmware's own .elf as an
 * ATmega328P at 16 MHz, and this harness is the circuit around it. Every
 * 100 us of emulated time it reads the duty Timer1 drives on D9 (OC1A, or the
 * pin itself while the PWM is disconnected), integrates the RC network with
 * that duty's mean voltage (one stage, or two with the second loading the
 * first) and hands the capacitors' voltages to ADC0 and ADC1. The UART is a
 * pseudo-terminal whose path goes to stdout as "pty: PATH".
 *
 * The board is the clock: the harness keeps emulated time from running
 * ahead of real time (times --speed), and a busy machine makes it run
 * slower. With --wait-reply MS it holds emulated time after each frame
 * until the trainer's line comes back (at most MS real ms), so that the
 * trainer's own delays on a busy machine do not count as the board's. At
 * the end (emulated --seconds reached, SIGTERM or SIGINT) it prints on
 * stderr how much emulated and real time went by. */
#define _DEFAULT_SOURCE
#define _XOPEN_SOURCE 700
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <simavr/avr_adc.h>
#include <simavr/avr_uart.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_elf.h>
#include <simavr/sim_time.h>

#define STEP_US 100u
/* ATmega328P data addresses. */
#define REG_PORTB 0x25
#define REG_TCCR1A 0x80
#define REG_OCR1AL 0x88
#define REG_OCR1AH 0x89

struct circuit {
    int stages;
    double r1, c1, r2, c2; /* ohm, farad */
    double vcc;            /* volt */
    double v1, v2;         /* the capacitors' voltages */
};

struct harness {
    avr_t* avr;
    struct circuit rc;
    avr_irq_t* adc[2];
    avr_irq_t* uart_in;
    int master;
    int xoff;
    unsigned char in_buf[256];
    size_t in_len, in_pos;
    /* --wait-reply: after each frame the board sends, emulated time holds
     * until a line comes back or this many real ms pass. */
    double wait_reply_s;
    int awaiting_reply;
    double reply_deadline;
    int frame_start; /* the byte sent last ended a line */
    int sending_frame;
    double speed; /* emulated seconds per real second at most; 0: unpaced */
    struct timespec start;
    unsigned long long dropped_out;
};

static volatile sig_atomic_t stop_requested;
static void on_signal(int sig) {
    (void)sig;
    stop_requested = 1;
}

static double now_s(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* The mean level of D9 over a PWM period, 0 .. 1. */
static double duty_of(const avr_t* avr) {
    const uint8_t tccr1a = avr->data[REG_TCCR1A];
    if (tccr1a & 0x80) { /* COM1A1: non-inverting fast PWM, TOP 1023 */
        const unsigned ocr = (unsigned)avr->data[REG_OCR1AL] | ((unsigned)avr->data[REG_OCR1AH] << 8);
        return ocr >= 1023u ? 1.0 : (double)(ocr + 1u) / 1024.0;
    }
    return (avr->data[REG_PORTB] & 0x02) ? 1.0 : 0.0;
}

static void derivative(const struct circuit* rc, double u, double v1, double v2, double* d1, double* d2) {
    const double i1 = (u - v1) / rc->r1;
    const double i2 = rc->stages == 2 ? (v1 - v2) / rc->r2 : 0.0;
    *d1 = (i1 - i2) / rc->c1;
    *d2 = rc->stages == 2 ? i2 / rc->c2 : 0.0;
}

/* One classical Runge-Kutta step of dt seconds at the input voltage u. */
static void integrate(struct circuit* rc, double u, double dt) {
    double a1, a2, b1, b2, c1, c2, e1, e2;
    derivative(rc, u, rc->v1, rc->v2, &a1, &a2);
    derivative(rc, u, rc->v1 + dt / 2 * a1, rc->v2 + dt / 2 * a2, &b1, &b2);
    derivative(rc, u, rc->v1 + dt / 2 * b1, rc->v2 + dt / 2 * b2, &c1, &c2);
    derivative(rc, u, rc->v1 + dt * c1, rc->v2 + dt * c2, &e1, &e2);
    rc->v1 += dt / 6 * (a1 + 2 * b1 + 2 * c1 + e1);
    rc->v2 += dt / 6 * (a2 + 2 * b2 + 2 * c2 + e2);
}

static uint32_t millivolts(double v) {
    if (v <= 0) return 0;
    return (uint32_t)lround(v * 1000.0);
}

/* Reads what the trainer wrote, while there is room; notes a line's end. */
static void read_input(struct harness* h) {
    if (h->in_pos == h->in_len) h->in_pos = h->in_len = 0;
    if (h->in_len == sizeof h->in_buf) return;
    const ssize_t n = read(h->master, h->in_buf + h->in_len, sizeof h->in_buf - h->in_len);
    if (n <= 0) return;
    if (memchr(h->in_buf + h->in_len, '\n', (size_t)n) != NULL) h->awaiting_reply = 0;
    h->in_len += (size_t)n;
}

static void feed_uart(struct harness* h) {
    read_input(h);
    while (!h->xoff && h->in_pos < h->in_len) avr_raise_irq(h->uart_in, h->in_buf[h->in_pos++]);
}

/* Holds emulated time until the trainer answers the last frame, or gives up. */
static void wait_reply(struct harness* h) {
    while (h->awaiting_reply && !stop_requested) {
        const double left = h->reply_deadline - now_s();
        if (left <= 0) break;
        struct pollfd p = {h->master, POLLIN, 0};
        if (poll(&p, 1, (int)(left * 1000) + 1) <= 0) break;
        const size_t before = h->in_len;
        read_input(h);
        if (h->in_len == before && h->awaiting_reply) break; /* no room or nothing: go on */
    }
    h->awaiting_reply = 0;
}

static avr_cycle_count_t on_step(avr_t* avr, avr_cycle_count_t when, void* param) {
    struct harness* h = param;
    integrate(&h->rc, duty_of(avr) * h->rc.vcc, STEP_US * 1e-6);
    avr_raise_irq(h->adc[0], millivolts(h->rc.v1));
    avr_raise_irq(h->adc[1], millivolts(h->rc.stages == 2 ? h->rc.v2 : 0.0));
    if (h->awaiting_reply) wait_reply(h);
    feed_uart(h);
    if (h->speed > 0) {
        const double ahead = (double)avr->cycle / avr->frequency / h->speed - (now_s() - (double)h->start.tv_sec -
                                                                              (double)h->start.tv_nsec * 1e-9);
        if (ahead > 0.002) {
            struct timespec t = {0, (long)(ahead * 1e9)};
            nanosleep(&t, NULL);
        }
    }
    return when + avr_usec_to_cycles(avr, STEP_US);
}

static void on_uart_out(struct avr_irq_t* irq, uint32_t value, void* param) {
    (void)irq;
    struct harness* h = param;
    const unsigned char c = (unsigned char)value;
    if (write(h->master, &c, 1) != 1) ++h->dropped_out;
    if (h->frame_start) h->sending_frame = c == 'M';
    h->frame_start = c == '\n';
    if (c == '\n' && h->sending_frame && h->wait_reply_s > 0) {
        h->awaiting_reply = 1;
        h->reply_deadline = now_s() + h->wait_reply_s;
    }
}

static void on_xon(struct avr_irq_t* irq, uint32_t value, void* param) {
    (void)irq;
    (void)value;
    struct harness* h = param;
    h->xoff = 0;
}

static void on_xoff(struct avr_irq_t* irq, uint32_t value, void* param) {
    (void)irq;
    (void)value;
    struct harness* h = param;
    h->xoff = 1;
}

/* The emulator's own pacing sleeps in real time while the core sleeps; this
 * harness paces itself. */
static void no_sleep(avr_t* avr, avr_cycle_count_t how_long) {
    (void)avr;
    (void)how_long;
}

/* The library's messages go to stderr: stdout carries the pty's path alone. */
static void log_to_stderr(avr_t* avr, const int level, const char* format, va_list ap) {
    (void)avr;
    if (level <= LOG_WARNING) vfprintf(stderr, format, ap);
}

static int usage(void) {
    fprintf(stderr,
            "uso: corvelan-board-harness FIRMWARE.elf [--stages 1|2] [--r OHM] [--c FARAD] [--vcc V]\n"
            "     [--speed X] [--seconds S] [--wait-reply MS]\n");
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    struct harness h;
    memset(&h, 0, sizeof h);
    h.rc = (struct circuit){1, 10e3, 100e-6, 10e3, 100e-6, 5.0, 0, 0};
    h.speed = 1.0;
    h.frame_start = 1;
    double seconds = 0;
    for (int i = 2; i < argc; ++i) {
        if (i + 1 >= argc) return usage();
        const double v = strtod(argv[i + 1], NULL);
        if (strcmp(argv[i], "--stages") == 0 && (v == 1 || v == 2)) {
            h.rc.stages = (int)v;
        } else if (strcmp(argv[i], "--r") == 0 && v > 0) {
            h.rc.r1 = h.rc.r2 = v;
        } else if (strcmp(argv[i], "--c") == 0 && v > 0) {
            h.rc.c1 = h.rc.c2 = v;
        } else if (strcmp(argv[i], "--vcc") == 0 && v > 0) {
            h.rc.vcc = v;
        } else if (strcmp(argv[i], "--speed") == 0 && v >= 0) {
            h.speed = v;
        } else if (strcmp(argv[i], "--wait-reply") == 0 && v >= 0) {
            h.wait_reply_s = v / 1000.0;
        } else if (strcmp(argv[i], "--seconds") == 0 && v >= 0) {
            seconds = v;
        } else {
            return usage();
        }
        ++i;
    }

    avr_global_logger_set(log_to_stderr);
    elf_firmware_t fw;
    memset(&fw, 0, sizeof fw);
    if (elf_read_firmware(argv[1], &fw) != 0) {
        fprintf(stderr, "corvelan-board-harness: no se puede leer %s\n", argv[1]);
        return 1;
    }
    h.avr = avr_make_mcu_by_name("atmega328p");
    if (h.avr == NULL) return 1;
    avr_init(h.avr);
    h.avr->frequency = 16000000;
    h.avr->vcc = h.avr->avcc = h.avr->aref = (uint32_t)lround(h.rc.vcc * 1000.0);
    avr_load_firmware(h.avr, &fw);
    h.avr->frequency = 16000000;
    h.avr->sleep = no_sleep;

    h.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (h.master < 0 || grantpt(h.master) != 0 || unlockpt(h.master) != 0) {
        perror("corvelan-board-harness: pty");
        return 1;
    }
    const char* slave_name = ptsname(h.master);
    /* Raw both ways, and kept open so that the trainer's closing it leaves the
     * master readable. */
    const int slave = open(slave_name, O_RDWR | O_NOCTTY);
    struct termios tio;
    if (slave < 0 || tcgetattr(slave, &tio) != 0) {
        perror("corvelan-board-harness: pty");
        return 1;
    }
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    fcntl(h.master, F_SETFL, fcntl(h.master, F_GETFL) | O_NONBLOCK);

    uint32_t flags = 0;
    avr_ioctl(h.avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
    flags &= ~(uint32_t)(AVR_UART_FLAG_POLL_SLEEP | AVR_UART_FLAG_STDIO);
    avr_ioctl(h.avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    h.uart_in = avr_io_getirq(h.avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    avr_irq_register_notify(avr_io_getirq(h.avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), on_uart_out, &h);
    avr_irq_register_notify(avr_io_getirq(h.avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON), on_xon, &h);
    avr_irq_register_notify(avr_io_getirq(h.avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF), on_xoff, &h);
    h.adc[0] = avr_io_getirq(h.avr, AVR_IOCTL_ADC_GETIRQ, ADC_IRQ_ADC0);
    h.adc[1] = avr_io_getirq(h.avr, AVR_IOCTL_ADC_GETIRQ, ADC_IRQ_ADC1);
    avr_cycle_timer_register_usec(h.avr, STEP_US, on_step, &h);

    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);
    signal(SIGPIPE, SIG_IGN);
    printf("pty: %s\n", slave_name);
    fflush(stdout);

    clock_gettime(CLOCK_MONOTONIC, &h.start);
    const avr_cycle_count_t end = (avr_cycle_count_t)(seconds * h.avr->frequency);
    int state = cpu_Running;
    while (!stop_requested && state != cpu_Done && state != cpu_Crashed) {
        state = avr_run(h.avr);
        if (seconds > 0 && h.avr->cycle >= end) break;
    }
    const double emulated = (double)h.avr->cycle / h.avr->frequency;
    const double real = now_s() - (double)h.start.tv_sec - (double)h.start.tv_nsec * 1e-9;
    fprintf(stderr, "harness: emulated_s=%.3f real_s=%.3f speed=%.3f dropped_out=%llu%s\n", emulated, real,
            real > 0 ? emulated / real : 0.0, h.dropped_out, state == cpu_Crashed ? " crashed" : "");
    close(slave);
    close(h.master);
    return state == cpu_Crashed ? 1 : 0;
}
