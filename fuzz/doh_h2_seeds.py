#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_doh_h2_session (fuzz/corpus/fuzz_doh_h2_session/):
servers' sides of a connection as the client's session meets them. Each file is
one byte (the piece size the harness feeds at a time) and then the frames."""
import pathlib
import struct

here = pathlib.Path(__file__).resolve().parent / "corpus" / "fuzz_doh_h2_session"

DATA, HEADERS, RST, SETTINGS, PING, GOAWAY, WINDOW, CONT = 0, 1, 3, 4, 6, 7, 8, 9
END_STREAM, ACK, END_HEADERS = 0x1, 0x1, 0x4


def frame(kind, flags, stream, payload=b""):
    return struct.pack(">I", len(payload))[1:] + bytes([kind, flags]) + struct.pack(">I", stream) + payload


def settings(*pairs):
    return frame(SETTINGS, 0, 0, b"".join(struct.pack(">HI", k, v) for k, v in pairs))


def literal(name_index, value):
    # Literal without indexing, the name from HPACK's static table.
    name = bytes([name_index]) if name_index < 15 else bytes([15, name_index - 15])
    return name + bytes([len(value)]) + value


def head(status_index=0x88, content_type=b"application/dns-message"):
    block = bytes([status_index])  # :status from the static table (0x88: 200, 0x8d: 404)
    if content_type is not None:
        block += literal(31, content_type)
    return block


ANSWER = bytes.fromhex("abcd81800001000100000000017803746573740000010001c00c000100010000003c0004c0000201")
start = settings((3, 100)) + frame(SETTINGS, ACK, 0)
seeds = {
    "answers": start + b"".join(frame(HEADERS, END_HEADERS, s, head()) + frame(DATA, END_STREAM, s, ANSWER)
                                for s in (1, 3, 5)),
    "html": start + frame(HEADERS, END_HEADERS, 1, head(content_type=b"text/html")) + frame(DATA, END_STREAM, 1, b"<html>"),
    "status404": start + frame(HEADERS, END_HEADERS | END_STREAM, 3, head(0x8d, None)),
    "early answer, then window": settings((4, 0)) + frame(SETTINGS, ACK, 0)
    + frame(HEADERS, END_HEADERS, 1, head()) + frame(DATA, END_STREAM, 1, ANSWER)
    + frame(WINDOW, 0, 1, struct.pack(">I", 65535)),
    "refused and reset": start + frame(RST, 0, 1, struct.pack(">I", 7)) + frame(RST, 0, 3, struct.pack(">I", 2)),
    "goaway": start + frame(HEADERS, END_HEADERS, 1, head()) + frame(DATA, END_STREAM, 1, ANSWER)
    + frame(GOAWAY, 0, 0, struct.pack(">II", 1, 0)),
    "ping": start + frame(PING, 0, 0, b"12345678") + frame(PING, ACK, 0, bytes(8)),
    "continuations": start + frame(HEADERS, 0, 1, head()) + b"".join(
        frame(CONT, 0, 1, literal(0x0f, b"x" * 100)) for _ in range(12)) + frame(CONT, END_HEADERS, 1, b""),
    "body in pieces": start + frame(HEADERS, END_HEADERS, 1, head())
    + b"".join(frame(DATA, 0, 1, ANSWER[i:i + 7]) for i in range(0, len(ANSWER), 7)) + frame(DATA, END_STREAM, 1),
    "one stream": settings((3, 1)) + frame(SETTINGS, ACK, 0) + frame(HEADERS, END_HEADERS | END_STREAM, 1, head(0x88, None)),
}
here.mkdir(parents=True, exist_ok=True)
for name, body in seeds.items():
    (here / name.replace(" ", "_").replace(",", "")).write_bytes(bytes([0]) + body)
