#ifndef CORVELAN_PROTOCOL_H
#define CORVELAN_PROTOCOL_H
/* The line protocol, board side. Every line is PAYLOAD*CC\n, CC the CRC-8
 * (polynomial 0x07, start 0) of PAYLOAD in two upper-case hex digits. A line
 * whose check, tag or fields do not hold is dropped whole. */
#include <stdint.h>

#define PROTO_NAME "corvelan-placa"
#define PROTO_VERSION 1
#define PROTO_ADC_BITS 10
#define PROTO_CHANNELS 2
#define PROTO_TICK_MS 10
#define PROTO_DUTY_FULL 1024u /* duty in 1/1024ths of the period: 0 .. 1024 */
#define PROTO_MAX_LINE 40

uint8_t proto_crc8(const char* s, uint8_t n);

/* What a received line asks for. */
enum proto_request { PROTO_NONE, PROTO_IDENTIFY, PROTO_DUTY };

/* Reads one line (without its \n, n bytes). PROTO_DUTY fills *duty. */
enum proto_request proto_parse(const char* line, uint8_t n, uint16_t* duty);

/* Writes PAYLOAD*CC\n for the n-byte payload at out (room for n + 4 bytes);
 * returns the line's length. */
uint8_t proto_seal(char* out, uint8_t n);

/* Decimal digits of v at out; returns how many. */
uint8_t proto_put_u16(char* out, uint16_t v);

#endif
