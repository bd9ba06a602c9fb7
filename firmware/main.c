/* corvelan-placa: the RC circuit's side of the trainer's loop.
 *
 * The board is the clock. Timer2 interrupts every millisecond; every tenth
 * starts the ADC, which reads A0 four times and A1 four times (interrupt
 * driven, about 0.9 ms) and queues the measurement frame with the averages.
 * A command line sets the duty of Timer1's 10-bit fast PWM on D9 (OC1A,
 * 16 MHz / 1024 = 15.625 kHz) as soon as it is read. No valid command for
 * 500 ms sets the duty to 0, and so does any reset: the pin is low until the
 * first command. The hardware watchdog resets a board whose main loop hangs. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <avr/wdt.h>
#include <string.h>

#include "protocol.h"

#define BAUD_UBRR 3u /* 500000 baud with U2X at 16 MHz, exact: a frame takes 0.5 ms */
#define SAMPLES_PER_CHANNEL 4u
#define COMMAND_TIMEOUT_MS 500u

/* ---- Serial output: a ring the UDRE interrupt empties ---- */
#define TX_SIZE 128u
static volatile char tx_ring[TX_SIZE];
static volatile uint8_t tx_head, tx_tail;

/* Queues a whole line or nothing; call with interrupts off. */
static void tx_line(const char* s, uint8_t n) {
    const uint8_t used = (uint8_t)(tx_head - tx_tail) % TX_SIZE;
    if ((uint8_t)(TX_SIZE - 1u - used) < n) return;
    for (uint8_t i = 0; i < n; ++i) {
        tx_ring[tx_head] = s[i];
        tx_head = (uint8_t)((tx_head + 1u) % TX_SIZE);
    }
    UCSR0B |= _BV(UDRIE0);
}

ISR(USART_UDRE_vect) {
    if (tx_tail == tx_head) {
        UCSR0B &= (uint8_t)~_BV(UDRIE0);
        return;
    }
    UDR0 = tx_ring[tx_tail];
    tx_tail = (uint8_t)((tx_tail + 1u) % TX_SIZE);
}

/* ---- Serial input: one line at a time ---- */
static char rx_line[PROTO_MAX_LINE];
static uint8_t rx_len;
static uint8_t rx_overlong;
static char ready_line[PROTO_MAX_LINE];
static volatile uint8_t ready_len; /* 0: none waiting */

ISR(USART_RX_vect) {
    const uint8_t status = UCSR0A;
    const char c = (char)UDR0;
    if (status & (_BV(FE0) | _BV(DOR0))) rx_overlong = 1; /* a damaged line is dropped whole */
    if (c == '\n') {
        if (!rx_overlong && rx_len > 0 && ready_len == 0) {
            memcpy(ready_line, rx_line, rx_len);
            ready_len = rx_len;
        }
        rx_len = 0;
        rx_overlong = 0;
        return;
    }
    if (rx_len < PROTO_MAX_LINE) {
        rx_line[rx_len++] = c;
    } else {
        rx_overlong = 1;
    }
}

/* ---- PWM on D9 ---- */
static volatile uint16_t duty; /* 0 .. PROTO_DUTY_FULL */

/* 0 and full are the pin held low or high: the PWM would leave a spike. */
static void apply_duty(uint16_t d) {
    duty = d;
    if (d == 0 || d >= PROTO_DUTY_FULL) {
        TCCR1A &= (uint8_t)~(_BV(COM1A1) | _BV(COM1A0));
        if (d == 0) {
            PORTB &= (uint8_t)~_BV(PB1);
        } else {
            PORTB |= _BV(PB1);
        }
    } else {
        OCR1A = (uint16_t)(d - 1u); /* high for d of the 1024 counts */
        TCCR1A |= _BV(COM1A1);
    }
}

/* ---- The tick: Timer2 every 1 ms, a frame every 10 ---- */
static volatile uint16_t since_command_ms = COMMAND_TIMEOUT_MS;
static uint8_t ms_in_tick;
static uint16_t seq;
static uint8_t adc_count;
static uint16_t adc_sum[PROTO_CHANNELS];

ISR(TIMER2_COMPA_vect) {
    if (since_command_ms < COMMAND_TIMEOUT_MS) {
        if (++since_command_ms == COMMAND_TIMEOUT_MS) apply_duty(0);
    }
    if (++ms_in_tick < PROTO_TICK_MS) return;
    ms_in_tick = 0;
    adc_count = 0;
    adc_sum[0] = adc_sum[1] = 0;
    ADMUX = _BV(REFS0); /* AVcc reference, A0 */
    ADCSRA |= _BV(ADSC);
}

ISR(ADC_vect) {
    const uint8_t channel = adc_count / SAMPLES_PER_CHANNEL;
    adc_sum[channel] += ADC;
    ++adc_count;
    if (adc_count < SAMPLES_PER_CHANNEL * PROTO_CHANNELS) {
        ADMUX = (uint8_t)(_BV(REFS0) | (adc_count / SAMPLES_PER_CHANNEL));
        ADCSRA |= _BV(ADSC);
        return;
    }
    /* M,<seq>,<duty>,<A0>,<A1> */
    char line[PROTO_MAX_LINE];
    uint8_t n = 0;
    line[n++] = 'M';
    line[n++] = ',';
    n += proto_put_u16(line + n, seq++);
    line[n++] = ',';
    n += proto_put_u16(line + n, duty);
    for (uint8_t c = 0; c < PROTO_CHANNELS; ++c) {
        line[n++] = ',';
        n += proto_put_u16(line + n, (uint16_t)((adc_sum[c] + SAMPLES_PER_CHANNEL / 2u) / SAMPLES_PER_CHANNEL));
    }
    tx_line(line, proto_seal(line, n));
}

static void send_identification(void) {
    /* I,<name>,<version>,<adc bits>,<channels>,<tick ms> */
    char line[PROTO_MAX_LINE];
    uint8_t n = 0;
    line[n++] = 'I';
    line[n++] = ',';
    memcpy(line + n, PROTO_NAME, sizeof PROTO_NAME - 1);
    n += sizeof PROTO_NAME - 1;
    const uint16_t fields[4] = {PROTO_VERSION, PROTO_ADC_BITS, PROTO_CHANNELS, PROTO_TICK_MS};
    for (uint8_t i = 0; i < 4; ++i) {
        line[n++] = ',';
        n += proto_put_u16(line + n, fields[i]);
    }
    n = proto_seal(line, n);
    cli();
    tx_line(line, n);
    sei();
}

int main(void) {
    /* A watchdog reset leaves the watchdog on: off before anything else. */
    MCUSR = 0;
    wdt_disable();

    /* D9 low, as an output, before the timer may drive it. */
    PORTB &= (uint8_t)~_BV(PB1);
    DDRB |= _BV(DDB1);
    /* Timer1: fast PWM, TOP = 0x3FF (mode 7), no prescaler. */
    TCCR1A = _BV(WGM11) | _BV(WGM10);
    TCCR1B = _BV(WGM12) | _BV(CS10);
    apply_duty(0);

    /* Timer2: CTC, 16 MHz / 64 / 250 = 1 kHz. */
    TCCR2A = _BV(WGM21);
    TCCR2B = _BV(CS22);
    OCR2A = 249;
    TIMSK2 = _BV(OCIE2A);

    /* ADC: AVcc reference, 16 MHz / 128 = 125 kHz, interrupt at each end. */
    ADMUX = _BV(REFS0);
    ADCSRA = _BV(ADEN) | _BV(ADIE) | _BV(ADPS2) | _BV(ADPS1) | _BV(ADPS0);
    DIDR0 = _BV(ADC0D) | _BV(ADC1D);

    UCSR0A = _BV(U2X0);
    UBRR0 = BAUD_UBRR;
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
    UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);

    wdt_enable(WDTO_120MS);
    set_sleep_mode(SLEEP_MODE_IDLE);
    sei();
    for (;;) {
        wdt_reset();
        const uint8_t n = ready_len;
        if (n != 0) {
            uint16_t d = 0;
            const enum proto_request r = proto_parse(ready_line, n, &d);
            ready_len = 0;
            if (r == PROTO_DUTY) {
                cli();
                apply_duty(d);
                since_command_ms = 0;
                sei();
            } else if (r == PROTO_IDENTIFY) {
                send_identification();
            }
            continue;
        }
        /* Sleep until the next interrupt; checked with interrupts off so a
         * line that lands now is not left waiting a millisecond. */
        cli();
        if (ready_len == 0) {
            sleep_enable();
            sei();
            sleep_cpu();
            sleep_disable();
        }
        sei();
    }
}
