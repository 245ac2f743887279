#!/usr/bin/env python3
"""Saves what the X screen shows ($DISPLAY) as a PNG file.

    screenshot.py out.png [x y width height]

One GetImage request on the root window, through libX11: the picture is what
the screen shows. `xwd -root` is no substitute on a screen with Qt windows:
it puts the picture together from each window's own image (Qt gives its
windows colormaps of their own), writes 24-bit pixels, and leaves a window
that lies over another one black, dialogs and drop-down menus included.
"""

import ctypes
import ctypes.util
import struct
import sys
import zlib


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
    ]


class XWindowAttributes(ctypes.Structure):
    # Only the leading fields are read; the rest is room for the library.
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("rest", ctypes.c_byte * 256)]


ALL_PLANES = ctypes.c_ulong(-1).value
Z_PIXMAP = 2
MSB_FIRST = 1


def grab(x, y, width, height):
    """The screen's area as rows of RGB bytes, with its size."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
    xlib.XGetImage.restype = ctypes.POINTER(XImage)
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                               ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("screenshot.py: cannot open the display")
    root = xlib.XDefaultRootWindow(display)
    if width is None:
        attributes = XWindowAttributes()
        xlib.XGetWindowAttributes(display, root, ctypes.byref(attributes))
        width, height = attributes.width, attributes.height
    pointer = xlib.XGetImage(display, root, x, y, width, height, ALL_PLANES, Z_PIXMAP)
    if not pointer:
        sys.exit("screenshot.py: the server refused the image (an area off the screen?)")
    image = pointer.contents
    step = image.bits_per_pixel // 8
    if step not in (3, 4):
        sys.exit("screenshot.py: %d bits per pixel are not read" % image.bits_per_pixel)
    data = ctypes.string_at(image.data, image.bytes_per_line * image.height)
    order = "big" if image.byte_order == MSB_FIRST else "little"
    masks = (image.red_mask, image.green_mask, image.blue_mask)
    shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
    # Bytes of red, green and blue within a pixel, where each mask is one byte.
    offsets = None
    if all(mask in (0xFF << 16, 0xFF << 8, 0xFF) for mask in masks):
        offsets = [shift // 8 if order == "little" else step - 1 - shift // 8 for shift in shifts]
    rows = []
    for row in range(image.height):
        line = data[row * image.bytes_per_line:(row + 1) * image.bytes_per_line]
        out = bytearray(image.width * 3)
        if offsets:
            for channel in range(3):
                out[channel::3] = line[offsets[channel]:image.width * step:step]
            rows.append(bytes(out))
            continue
        for column in range(image.width):
            pixel = int.from_bytes(line[column * step:column * step + step], order)
            for channel in range(3):
                value = (pixel & masks[channel]) >> shifts[channel]
                out[column * 3 + channel] = value * 255 // (masks[channel] >> shifts[channel])
        rows.append(bytes(out))
    xlib.XCloseDisplay(display)
    return image.width, image.height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    pixels = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(pixels, 6)))
        out.write(chunk(b"IEND", b""))


def main(arguments):
    if len(arguments) not in (1, 5):
        sys.exit("usage: screenshot.py out.png [x y width height]")
    area = [int(value) for value in arguments[1:]] or [0, 0, None, None]
    width, height, rows = grab(*area)
    write_png(arguments[0], width, height, rows)


if __name__ == "__main__":
    main(sys.argv[1:])
