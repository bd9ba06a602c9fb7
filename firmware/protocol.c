/*
 * Builds and checks the serial lines, keeping no state between calls, so interrupt handlers and
 * the main loop can both use it. Outgoing payloads are written field by field, then sealed;
 * incoming ones must pass the same CRC before their fields are read.
 */
#include "protocol.h"

uint8_t proto_crc8(const char* s, uint8_t n) {
    uint8_t crc = 0;
    for (uint8_t i = 0; i < n; ++i) {
        crc ^= (uint8_t)s[i];
        for (uint8_t b = 0; b < 8; ++b) crc = (crc & 0x80) ? (uint8_t)((crc << 1) ^ 0x07) : (uint8_t)(crc << 1);
    }
    return crc;
}

static int8_t hex_digit(char c) {
    if (c >= '0' && c <= '9') return (int8_t)(c - '0');
    if (c >= 'A' && c <= 'F') return (int8_t)(c - 'A' + 10);
    return -1;
}

enum proto_request proto_parse(const char* line, uint8_t n, uint16_t* duty) {
    if (n > 0 && line[n - 1] == '\r') --n;
    /* One payload byte plus *CC is the least; the length test comes first so that n - 3 stays
       inside the line. */
    if (n < 4 || line[n - 3] != '*') return PROTO_NONE;
    const int8_t hi = hex_digit(line[n - 2]), lo = hex_digit(line[n - 1]);
    if (hi < 0 || lo < 0) return PROTO_NONE;
    const uint8_t payload = (uint8_t)(n - 3);
    if (proto_crc8(line, payload) != (uint8_t)((hi << 4) | lo)) return PROTO_NONE;
    if (payload == 1 && line[0] == '?') return PROTO_IDENTIFY;
    /* D,<duty>: one to four digits, no sign, at most PROTO_DUTY_FULL. */
    if (payload < 3 || payload > 6 || line[0] != 'D' || line[1] != ',') return PROTO_NONE;
    uint16_t v = 0;
    for (uint8_t i = 2; i < payload; ++i) {
        if (line[i] < '0' || line[i] > '9') return PROTO_NONE;
        /* At most four digits get here, so v peaks at 9999 and cannot wrap before the range check. */
        v = (uint16_t)(v * 10u + (uint16_t)(line[i] - '0'));
    }
    if (v > PROTO_DUTY_FULL) return PROTO_NONE;
    *duty = v;
    return PROTO_DUTY;
}

uint8_t proto_seal(char* out, uint8_t n) {
    static const char hex[] = "0123456789ABCDEF";
    const uint8_t crc = proto_crc8(out, n);
    out[n] = '*';
    out[n + 1] = hex[crc >> 4];
    out[n + 2] = hex[crc & 0x0F];
    out[n + 3] = '\n';
    return (uint8_t)(n + 4);
}

uint8_t proto_put_u16(char* out, uint16_t v) {
    char tmp[5];
    uint8_t n = 0;
    /* Tests after the first pass, so 0 still gives one digit. */
    do {
        tmp[n++] = (char)('0' + v % 10u);
        v /= 10u;
    } while (v != 0);
    /* The digits came out lowest first: 120 is held as 0, 2, 1. */
    for (uint8_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return n;
}
