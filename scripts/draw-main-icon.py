#!/usr/bin/env python3
"""Draws the program's picture, Settings/Images/MainIcon.gif: a white envelope
on a blue rounded square over a wave, with transparent corners. Run it again
after changing the drawing; it needs nothing but Python."""
import math
import struct
import sys

SIZE = 64
TRANSPARENT, BLUE, DEEP, WHITE, FOAM, GOLD = range(6)
PALETTE = [(255, 255, 255), (40, 110, 200), (20, 50, 110), (255, 255, 255), (150, 210, 240), (240, 170, 40)]


def draw():
    pixels = [[TRANSPARENT] * SIZE for _ in range(SIZE)]
    radius = 12
    for y in range(SIZE):
        for x in range(SIZE):
            # Rounded square: inside unless in a corner beyond the radius.
            cx = min(max(x, radius), SIZE - 1 - radius)
            cy = min(max(y, radius), SIZE - 1 - radius)
            if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                pixels[y][x] = BLUE
    # A wave across the lower part.
    for x in range(SIZE):
        crest = 48 + 3 * math.sin(x / SIZE * 4 * math.pi)
        for y in range(SIZE):
            if pixels[y][x] != TRANSPARENT and y >= crest:
                pixels[y][x] = DEEP if y > crest + 2 else FOAM
    # The envelope with its flap.
    left, top, right, bottom = 12, 16, 51, 42
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = x in (left, right) or y in (top, bottom)
            pixels[y][x] = DEEP if edge else WHITE
    middle = (left + right) / 2
    for x in range(left, right + 1):
        y = top + round((middle - left - abs(x - middle)) * (bottom - top - 8) / (middle - left))
        pixels[y][x] = DEEP
        if y + 1 <= bottom:
            pixels[y + 1][x] = DEEP
    # A seal where the flap meets.
    sy = top + (bottom - top - 8) + 1
    for y in range(sy - 3, sy + 4):
        for x in range(int(middle) - 3, int(middle) + 5):
            if (x - middle - 0.5) ** 2 + (y - sy) ** 2 <= 10:
                pixels[y][x] = GOLD
    return pixels


def lzw(indices, minimum):
    clear, end = 1 << minimum, (1 << minimum) + 1
    table = {(i,): i for i in range(clear)}
    width, next_code = minimum + 1, end + 1
    bits, count, out = 0, 0, bytearray()

    def emit(code):
        nonlocal bits, count
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8

    emit(clear)
    run = (indices[0],)
    for index in indices[1:]:
        longer = run + (index,)
        if longer in table:
            run = longer
            continue
        emit(table[run])
        if next_code < 4096:
            table[longer] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            width, next_code = minimum + 1, end + 1
        run = (index,)
    emit(table[run])
    emit(end)
    if count:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(pixels):
    colours = PALETTE + [(0, 0, 0)] * (8 - len(PALETTE))
    data = b"GIF89a" + struct.pack("<HHBBB", SIZE, SIZE, 0xF2, 0, 0)
    data += b"".join(bytes(c) for c in colours)
    data += b"\x21\xf9\x04\x01\x00\x00" + bytes([TRANSPARENT]) + b"\x00"
    data += b"\x2c" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
    minimum = 3
    body = lzw([i for row in pixels for i in row], minimum)
    data += bytes([minimum])
    for start in range(0, len(body), 255):
        block = body[start:start + 255]
        data += bytes([len(block)]) + block
    return data + b"\x00\x3b"


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "Settings/Images/MainIcon.gif"
    with open(target, "wb") as file:
        file.write(gif(draw()))
