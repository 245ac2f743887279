# Draws the button icons and button backgrounds that the menu editor's image
# browser offers, as PNG: white glyphs on a transparent ground into
# app/resources/icons/buttons and rounded, shaded backgrounds into
# app/resources/buttonBackgrounds. Run from the repository's root.
import math, os, struct, zlib

def png(path, w, h, px):
    raw = b''.join(b'\x00' + bytes(v for p in px[y*w:(y+1)*w] for v in p) for y in range(h))
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    open(path, 'wb').write(data)

def poly(*points):
    # Even-odd rule over the polygon's edges, in the unit square 0..16.
    def inside(x, y):
        result = False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                result = not result
        return result
    return inside

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1

def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r

def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1

def thick(ax, ay, bx, by, w):
    # A stroke from a to b, w wide, with round ends.
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= w * w / 4
    return inside

def star(cx, cy, outer, inner):
    points = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / 5
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return poly(*points)

def glyph(size, shapes, ss=4):
    # White shapes with a soft dark edge, so that they read on any colour.
    px = []
    for y in range(size):
        for x in range(size):
            cover = shadow = 0
            for sy in range(ss):
                for sx in range(ss):
                    ux = (x + (sx + 0.5) / ss) * 16.0 / size
                    uy = (y + (sy + 0.5) / ss) * 16.0 / size
                    if any(s(ux, uy) for s in shapes):
                        cover += 1
                    elif any(s(ux - 0.35, uy - 0.35) for s in shapes):
                        shadow += 1
            n = ss * ss
            if cover:
                px.append((255, 255, 255, int(255 * cover / n)))
            elif shadow:
                px.append((0, 0, 0, int(90 * shadow / n)))
            else:
                px.append((0, 0, 0, 0))
    return px

icons = {
    'play': [poly((5, 3.5), (13, 8), (5, 12.5))],
    'pause': [rect(4, 3.5, 7, 12.5), rect(9, 3.5, 12, 12.5)],
    'stop': [rect(4, 4, 12, 12)],
    'next': [poly((3, 4), (8.5, 8), (3, 12)), poly((8, 4), (13.5, 8), (8, 12)), rect(13.2, 4, 14.4, 12)],
    'previous': [poly((13, 4), (7.5, 8), (13, 12)), poly((8, 4), (2.5, 8), (8, 12)), rect(1.6, 4, 2.8, 12)],
    'plus': [rect(7, 3, 9, 13), rect(3, 7, 13, 9)],
    'minus': [rect(3, 7, 13, 9)],
    'check': [thick(3.5, 8.5, 6.5, 11.5, 2), thick(6.5, 11.5, 12.5, 4.5, 2)],
    'cross': [thick(4, 4, 12, 12, 2), thick(12, 4, 4, 12, 2)],
    'star': [star(8, 8.5, 6, 2.6)],
    'home': [poly((8, 2.5), (14, 8), (2, 8)), rect(4, 7.5, 12, 13.5)],
    'arrow_up': [poly((8, 2.5), (13, 8), (10, 8), (10, 13.5), (6, 13.5), (6, 8), (3, 8))],
    'arrow_down': [poly((8, 13.5), (13, 8), (10, 8), (10, 2.5), (6, 2.5), (6, 8), (3, 8))],
    'arrow_left': [poly((2.5, 8), (8, 3), (8, 6), (13.5, 6), (13.5, 10), (8, 10), (8, 13))],
    'arrow_right': [poly((13.5, 8), (8, 3), (8, 6), (2.5, 6), (2.5, 10), (8, 10), (8, 13))],
    'volume': [rect(2, 6, 4.5, 10), poly((4, 6), (8.5, 2.5), (8.5, 13.5), (4, 10)),
               lambda x, y: x > 10 and ring(8.5, 8, 2.6, 3.6)(x, y),
               lambda x, y: x > 10 and ring(8.5, 8, 4.8, 5.8)(x, y)],
    'record': [disc(8, 8, 5)],
    'refresh': [ring(8, 8, 3.8, 5.6), poly((10, 1.5), (14.5, 3.5), (10, 6.5))],
}

def background(w, h, top, bottom, radius=14):
    # A rounded rectangle shaded from top to bottom with a light upper rim.
    px = []
    for y in range(h):
        t = y / (h - 1)
        base = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
        for x in range(w):
            cx = min(max(x + 0.5, radius), w - radius)
            cy = min(max(y + 0.5, radius), h - radius)
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            alpha = max(0.0, min(1.0, radius - d + 0.5))
            colour = base
            if y < h * 0.45:
                shine = 0.22 * (1 - y / (h * 0.45))
                colour = tuple(int(c + (255 - c) * shine) for c in base)
            if radius - 2.5 < d <= radius:
                colour = tuple(int(c * 0.7) for c in colour)
            px.append(colour + (int(255 * alpha),))
    return px

backgrounds = {
    'blue': ((92, 150, 224), (28, 74, 150)),
    'green': ((110, 200, 110), (30, 110, 40)),
    'red': ((230, 100, 92), (140, 30, 28)),
    'orange': ((248, 176, 80), (190, 96, 16)),
    'purple': ((170, 120, 220), (86, 40, 140)),
    'graphite': ((150, 150, 156), (60, 60, 66)),
}

if __name__ == '__main__':
    icon_folder = 'app/resources/icons/buttons'
    background_folder = 'app/resources/buttonBackgrounds'
    os.makedirs(icon_folder, exist_ok=True)
    os.makedirs(background_folder, exist_ok=True)
    for name, shapes in icons.items():
        png(os.path.join(icon_folder, name + '.png'), 48, 48, glyph(48, shapes))
    for name, (top, bottom) in backgrounds.items():
        png(os.path.join(background_folder, name + '.png'), 160, 128, background(160, 128, top, bottom))
