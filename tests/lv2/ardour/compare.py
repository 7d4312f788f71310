# Renders Ardour's dry recording with lv2apply at the settings of bounce.lua
# and compares it with Ardour's bounce, sample for sample.
#   compare.py DIR "DRY_L DRY_R" "BOUNCED_L BOUNCED_R"  (float WAV files)
import array, os, struct, subprocess, sys


def read(path):
    b = open(path, 'rb').read()
    pos = 12
    while pos < len(b):
        cid, size = b[pos:pos + 4], struct.unpack('<I', b[pos + 4:pos + 8])[0]
        if cid == b'data':
            a = array.array('f')
            a.frombytes(b[pos + 8:pos + 8 + size])
            return a
        pos += 8 + size + (size & 1)
    sys.exit('no data in ' + path)


def write(path, left, right, rate=48000):
    data = array.array('f', [0.0]) * (2 * len(left))
    data[0::2], data[1::2] = left, right
    raw = data.tobytes()
    header = (b'RIFF' + struct.pack('<I', 36 + len(raw)) + b'WAVE' + b'fmt ' +
              struct.pack('<IHHIIHH', 16, 3, 2, rate, rate * 8, 8, 32) + b'data' +
              struct.pack('<I', len(raw)))
    open(path, 'wb').write(header + raw)


directory, dry, bounced = sys.argv[1], sys.argv[2].split(), sys.argv[3].split()
dl, dr = read(dry[0]), read(dry[1])
bl, br = read(bounced[0]), read(bounced[1])
write(os.path.join(directory, 'dry.wav'), dl, dr)
subprocess.run(['lv2apply', '-i', os.path.join(directory, 'dry.wav'), '-o',
                os.path.join(directory, 'lv2apply.wav'), '-c', 'rt60', '2', '-c', 'dryWet', '0.75',
                'urn:fenwhistle:vantorelle'], check=True)
ref = read(os.path.join(directory, 'lv2apply.wav'))
rl, rr = ref[0::2], ref[1::2]
energy = lambda x: sum(v * v for v in x)
print('dry: %d frames, %d exact zeros, energy %.4g; bounce: energy %.4g, peak %.3g' %
      (len(dl), sum(1 for v in dl if v == 0), energy(dl), energy(bl), max(map(abs, bl))))
differing = sum(1 for i in range(len(bl)) if bl[i] != rl[i] or br[i] != rr[i])
if len(bl) != len(rl) or differing:
    sys.exit('FAIL: %d of %d frames differ from lv2apply' % (differing, len(bl)))
print('Ardour\'s bounce equals lv2apply\'s rendering: %d frames, bit for bit' % len(bl))
