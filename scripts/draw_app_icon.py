# Draws Quintaro's application icon, a radial menu of six buttons with one
# pressed, as SVG and as PNG in the hicolor theme's sizes, into the folder
# given as the argument: app/resources/desktop/icons/hicolor.
import math, os, struct, sys, zlib

C = 128.0            # centre of the 256-unit square
R_OUT, R_IN = 118.0, 72.0
GAP = 5.0            # half the width of the gaps between buttons
R_HUB = 54.0
Q_OUT, Q_IN = 31.0, 19.0
SEGMENTS = 6

HUB = (11, 42, 79)
BUTTONS = [(31, 95, 168), (58, 134, 216)]
PRESSED = (240, 160, 48)
WHITE = (255, 255, 255)


def separator(k):
    # The ray between button k-1 and button k; button 0 is centred at the top.
    a = math.radians(-90 - 180.0 / SEGMENTS + k * 360.0 / SEGMENTS)
    return math.cos(a), math.sin(a)


def button_colour(k):
    return PRESSED if k == 0 else BUTTONS[k % 2]


def button_of(x, y):
    dx, dy = x - C, y - C
    r = math.hypot(dx, dy)
    if not R_IN <= r <= R_OUT:
        return None
    for k in range(SEGMENTS):
        sx, sy = separator(k)
        if dx * sx + dy * sy > 0 and abs(dx * sy - dy * sx) < GAP:
            return None
    a = (math.degrees(math.atan2(dy, dx)) + 90 + 180.0 / SEGMENTS) % 360
    return int(a // (360.0 / SEGMENTS))


def q_tail(x, y):
    # A short bar across the ring's lower right, at 45 degrees.
    ux, uy = (x - C) / math.sqrt(2), (y - C) / math.sqrt(2)
    along, across = ux + uy, -ux + uy
    return Q_IN - 4 <= along <= Q_OUT + 9 and abs(across) <= 5.5


def colour_at(x, y):
    k = button_of(x, y)
    if k is not None:
        return button_colour(k)
    r = math.hypot(x - C, y - C)
    if Q_IN <= r <= Q_OUT or q_tail(x, y):
        return WHITE
    if r <= R_HUB:
        return HUB
    return None


def render(size, ss=4):
    rows = []
    for y in range(size):
        row = bytearray(b'\x00')
        for x in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(ss):
                for sx in range(ss):
                    c = colour_at((x + (sx + 0.5) / ss) * 256.0 / size, (y + (sy + 0.5) / ss) * 256.0 / size)
                    if c:
                        hits += 1
                        acc = [a + v for a, v in zip(acc, c)]
            if hits:
                row += bytes([acc[0] // hits, acc[1] // hits, acc[2] // hits, 255 * hits // (ss * ss)])
            else:
                row += b'\x00\x00\x00\x00'
        rows.append(bytes(row))
    return b''.join(rows)


def png(path, size):
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(render(size), 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(data)


def edge_point(k, r, side):
    # Where a gap's edge (parallel to separator k, GAP away) meets radius r.
    sx, sy = separator(k)
    along = math.sqrt(r * r - GAP * GAP)
    return C + along * sx - side * GAP * sy, C + along * sy + side * GAP * sx


def svg():
    hexc = lambda c: '#%02x%02x%02x' % c
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">']
    for k in range(SEGMENTS):
        o0, o1 = edge_point(k, R_OUT, 1), edge_point(k + 1, R_OUT, -1)
        i1, i0 = edge_point(k + 1, R_IN, -1), edge_point(k, R_IN, 1)
        d = ('M %.2f %.2f A %g %g 0 0 1 %.2f %.2f L %.2f %.2f A %g %g 0 0 0 %.2f %.2f Z'
             % (o0 + (R_OUT, R_OUT) + o1 + i1 + (R_IN, R_IN) + i0))
        parts.append('  <path fill="%s" d="%s"/>' % (hexc(button_colour(k)), d))
    parts.append('  <circle fill="%s" cx="128" cy="128" r="%g"/>' % (hexc(HUB), R_HUB))
    parts.append('  <circle fill="none" stroke="#ffffff" stroke-width="%g" cx="128" cy="128" r="%g"/>'
                 % (Q_OUT - Q_IN, (Q_OUT + Q_IN) / 2))
    start, end = C + (Q_IN - 4) / math.sqrt(2), C + (Q_OUT + 9) / math.sqrt(2)
    parts.append('  <line stroke="#ffffff" stroke-width="11" x1="%.2f" y1="%.2f" x2="%.2f" y2="%.2f"/>'
                 % (start, start, end, end))
    parts.append('</svg>')
    return '\n'.join(parts) + '\n'


out = sys.argv[1]
os.makedirs(os.path.join(out, 'scalable', 'apps'), exist_ok=True)
with open(os.path.join(out, 'scalable', 'apps', 'quintaro.svg'), 'w') as f:
    f.write(svg())
for size in (16, 24, 32, 48, 64, 128, 256):
    folder = os.path.join(out, '%dx%d' % (size, size), 'apps')
    os.makedirs(folder, exist_ok=True)
    png(os.path.join(folder, 'quintaro.png'), size)
