# Draws the library browser's folder and macro icons (1x and 2x) as PNG into
# the folder given as the argument: app/resources/icons/osx/icon.
import struct, zlib, sys, os

def png(path, w, h, px):
    raw = b''.join(b'\x00' + bytes(v for p in px[y*w:(y+1)*w] for v in p) for y in range(h))
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    open(path, 'wb').write(data)

def render(size, shapes, ss=4):
    # shapes: list of (inside(x,y) in unit square 0..16, rgba), later on top
    px = []
    for y in range(size):
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    ux = (x + (sx + 0.5) / ss) * 16.0 / size
                    uy = (y + (sy + 0.5) / ss) * 16.0 / size
                    col = None
                    for inside, rgba in shapes:
                        if inside(ux, uy):
                            col = rgba
                    if col:
                        a = col[3] / 255.0
                        acc[0] += col[0] * a; acc[1] += col[1] * a; acc[2] += col[2] * a; acc[3] += a
            n = ss * ss
            a = acc[3] / n
            if a > 0:
                px.append((int(acc[0] / acc[3]), int(acc[1] / acc[3]), int(acc[2] / acc[3]), int(a * 255)))
            else:
                px.append((0, 0, 0, 0))
    return px

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1

def rrect(x0, y0, x1, y1, r):
    def f(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return f

def tri(ax, ay, bx, by, cx, cy):
    def s(px, py, qx, qy, rx, ry):
        return (px - rx) * (qy - ry) - (qx - rx) * (py - ry)
    def f(x, y):
        d1 = s(x, y, ax, ay, bx, by); d2 = s(x, y, bx, by, cx, cy); d3 = s(x, y, cx, cy, ax, ay)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)
    return f

edge = (52, 112, 186, 255)
folder = [
    (rrect(1, 3, 8, 7, 1), edge),
    (rrect(1.5, 3.5, 7.5, 7, 0.8), (120, 175, 235, 255)),
    (rrect(1, 5, 15, 14, 1.2), edge),
    (rrect(1.6, 5.6, 14.4, 13.4, 0.9), (140, 192, 245, 255)),
    (rect(1.6, 5.6, 14.4, 6.6), (175, 212, 250, 255)),
]
ink = (70, 70, 80, 255)
macro = [
    (rrect(3, 1, 13, 15, 1), ink),
    (rrect(3.6, 1.6, 12.4, 14.4, 0.7), (252, 252, 252, 255)),
    (tri(6, 5, 6, 11, 11, 8), (48, 160, 90, 255)),
]
out = sys.argv[1]
for name, shapes in (('macrofolder', folder), ('macro', macro)):
    for size, suffix in ((16, ''), (32, '@2x')):
        png(os.path.join(out, name + suffix + '.png'), size, size, render(size, shapes))
