#!/usr/bin/env python3
# Seconds of a 16-bit stereo WAV whose right channel is dominated by each given tone, in
# windows of 0.1 s that are not silent, then the seconds that are not silent and the file's
# length: "SECONDS_1 SECONDS_2 ... AUDIBLE_SECONDS TOTAL_SECONDS".
#   wavtones.py FILE HZ1 [HZ2 ...]
import math
import struct
import sys

data = open(sys.argv[1], 'rb').read()
tones = [float(a) for a in sys.argv[2:]]
rate = 44100
pos = 12
pcm = b''
while pos + 8 <= len(data):
    cid, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
    if cid == b'fmt ':
        rate = struct.unpack('<I', data[pos + 12:pos + 16])[0]
    if cid == b'data':
        pcm = data[pos + 8:pos + 8 + size]
        break
    pos += 8 + size + (size & 1)
frames = len(pcm) // 4
right = struct.unpack('<%dh' % (frames * 2), pcm[:frames * 4])[1::2]
window = rate // 10


def power(samples, hz):  # Goertzel
    k = 2.0 * math.cos(2.0 * math.pi * hz / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + k * s1 - s2, s1
    return s1 * s1 + s2 * s2 - k * s1 * s2


seconds = [0.0] * len(tones)
audible = 0.0
for start in range(0, frames - window + 1, window):
    w = right[start:start + window]
    if math.sqrt(sum(x * x for x in w) / window) < 200:
        continue
    audible += window / rate
    p = [power(w, hz) for hz in tones]
    best = max(range(len(tones)), key=lambda i: p[i])
    if all(p[best] > 4 * p[i] for i in range(len(tones)) if i != best):
        seconds[best] += window / rate
print(' '.join('%.1f' % s for s in seconds), '%.1f' % audible, '%.1f' % (frames / rate))
