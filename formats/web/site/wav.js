// WAV files of 32-bit float samples, written and read. The site's downloads
// and demo loop use this form: it keeps every bit of what the reverb wrote.

/**
 * @param {Float32Array[]} channels equal lengths
 * @param {number} sampleRate
 * @returns {ArrayBuffer}
 */
export function encodeWav(channels, sampleRate) {
  const count = channels.length;
  const frames = count ? channels[0].length : 0;
  const dataBytes = frames * count * 4;
  const buffer = new ArrayBuffer(58 + dataBytes);
  const view = new DataView(buffer);
  const text = (at, s) => { for (let i = 0; i < s.length; ++i) view.setUint8(at + i, s.charCodeAt(i)); };
  text(0, 'RIFF');
  view.setUint32(4, 50 + dataBytes, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 18, true);
  view.setUint16(20, 3, true);  // IEEE float
  view.setUint16(22, count, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * count * 4, true);
  view.setUint16(32, count * 4, true);
  view.setUint16(34, 32, true);
  view.setUint16(36, 0, true);
  text(38, 'fact');
  view.setUint32(42, 4, true);
  view.setUint32(46, frames, true);
  text(50, 'data');
  view.setUint32(54, dataBytes, true);
  let at = 58;
  for (let i = 0; i < frames; ++i) {
    for (let c = 0; c < count; ++c, at += 4) view.setFloat32(at, channels[c][i], true);
  }
  return buffer;
}

/**
 * Reads what encodeWav writes (and other 32-bit float WAV files).
 * @param {ArrayBuffer} buffer
 * @returns {{sampleRate: number, channels: Float32Array[]}}
 */
export function decodeFloatWav(buffer) {
  const view = new DataView(buffer);
  const text = (at, n) => String.fromCharCode(...new Uint8Array(buffer, at, n));
  if (buffer.byteLength < 12 || text(0, 4) !== 'RIFF' || text(8, 4) !== 'WAVE') throw new Error('not a WAV file');
  let format = null;
  for (let at = 12; at + 8 <= buffer.byteLength;) {
    const id = text(at, 4);
    const size = view.getUint32(at + 4, true);
    const body = at + 8;
    if (id === 'fmt ') {
      format = {
        code: view.getUint16(body, true),
        count: view.getUint16(body + 2, true),
        sampleRate: view.getUint32(body + 4, true),
        bits: view.getUint16(body + 14, true),
      };
    } else if (id === 'data') {
      if (!format || format.code !== 3 || format.bits !== 32) throw new Error('not a 32-bit float WAV file');
      const frames = Math.floor(Math.min(size, buffer.byteLength - body) / (4 * format.count));
      const channels = Array.from({ length: format.count }, () => new Float32Array(frames));
      for (let i = 0, p = body; i < frames; ++i) {
        for (let c = 0; c < format.count; ++c, p += 4) channels[c][i] = view.getFloat32(p, true);
      }
      return { sampleRate: format.sampleRate, channels };
    }
    at = body + size + (size & 1);
  }
  throw new Error('no audio data in the WAV file');
}

/**
 * The sample rate a WAV, FLAC or AIFF file declares, or 0 when it is none
 * of these (or the header is not readable).
 * @param {ArrayBuffer} buffer
 */
export function declaredSampleRate(buffer) {
  const view = new DataView(buffer);
  const bytes = new Uint8Array(buffer);
  const text = (at, n) => (at + n <= bytes.length ? String.fromCharCode(...bytes.subarray(at, at + n)) : '');
  if (text(0, 4) === 'RIFF' && text(8, 4) === 'WAVE') {
    for (let at = 12; at + 8 <= bytes.length;) {
      const size = view.getUint32(at + 4, true);
      if (text(at, 4) === 'fmt ' && at + 16 <= bytes.length) return view.getUint32(at + 12, true);
      at += 8 + size + (size & 1);
    }
    return 0;
  }
  if (text(0, 4) === 'fLaC' && bytes.length >= 21) {
    // STREAMINFO, the first metadata block: the rate is 20 bits at byte 18.
    return (bytes[18] << 12) | (bytes[19] << 4) | (bytes[20] >> 4);
  }
  if (text(0, 4) === 'FORM' && (text(8, 4) === 'AIFF' || text(8, 4) === 'AIFC')) {
    for (let at = 12; at + 8 <= bytes.length;) {
      const size = view.getUint32(at + 4, false);
      if (text(at, 4) === 'COMM' && at + 26 <= bytes.length) {
        // An 80-bit extended float: sign and exponent, then a 64-bit mantissa.
        const exponent = (view.getUint16(at + 16, false) & 0x7fff) - 16383;
        const mantissa = view.getUint32(at + 18, false) * 2 ** 32 + view.getUint32(at + 22, false);
        return Math.round(mantissa * 2 ** (exponent - 63));
      }
      at += 8 + size + (size & 1);
    }
  }
  return 0;
}
