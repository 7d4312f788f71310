// A spectrogram of a render on a canvas: time to the right, frequency (linear,
// 0 to the Nyquist frequency) upwards, level from -120 dBFS (black) to 0 dBFS
// (white), with the end of the input marked.

const kFftSize = 2048;
const kFloorDb = -120;
const kMargin = { left: 46, bottom: 22, top: 6, right: 6 };

// In-place radix-2 FFT of re/im (length kFftSize).
const kCos = new Float64Array(kFftSize / 2);
const kSin = new Float64Array(kFftSize / 2);
for (let k = 0; k < kFftSize / 2; ++k) {
  kCos[k] = Math.cos((-2 * Math.PI * k) / kFftSize);
  kSin[k] = Math.sin((-2 * Math.PI * k) / kFftSize);
}
function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; ++i) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      let t = re[i]; re[i] = re[j]; re[j] = t;
      t = im[i]; im[i] = im[j]; im[j] = t;
    }
  }
  for (let size = 2; size <= n; size <<= 1) {
    const half = size >> 1;
    const stride = n / size;
    for (let start = 0; start < n; start += size) {
      for (let k = 0; k < half; ++k) {
        const wr = kCos[k * stride];
        const wi = kSin[k * stride];
        const a = start + k;
        const b = a + half;
        const tr = re[b] * wr - im[b] * wi;
        const ti = re[b] * wi + im[b] * wr;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
    }
  }
}

// Black, blue, magenta, orange, yellow, white over 0..1.
const kStops = [[0, 0, 0], [20, 20, 120], [140, 30, 150], [230, 90, 40], [250, 210, 50], [255, 255, 255]];
function colour(t) {
  const x = Math.min(Math.max(t, 0), 1) * (kStops.length - 1);
  const i = Math.min(Math.floor(x), kStops.length - 2);
  const f = x - i;
  return kStops[i].map((c, k) => Math.round(c + (kStops[i + 1][k] - c) * f));
}

/**
 * @param {HTMLCanvasElement} canvas
 * @param {Float32Array[]} channels the render
 * @param {number} sampleRate
 * @param {number} inputFrames where the input ends
 */
export function drawSpectrogram(canvas, channels, sampleRate, inputFrames) {
  const g = canvas.getContext('2d');
  const { width, height } = canvas;
  const plotW = width - kMargin.left - kMargin.right;
  const plotH = height - kMargin.top - kMargin.bottom;
  const frames = channels[0].length;
  g.fillStyle = '#000';
  g.fillRect(0, 0, width, height);

  const window = new Float32Array(kFftSize);
  for (let i = 0; i < kFftSize; ++i) window[i] = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / kFftSize);
  const re = new Float64Array(kFftSize);
  const im = new Float64Array(kFftSize);
  const bins = kFftSize / 2;
  const scale = 4 / kFftSize;  // a full-scale sine reads 0 dB through the Hann window
  const image = g.createImageData(plotW, plotH);
  for (let x = 0; x < plotW; ++x) {
    const centre = Math.floor(((x + 0.5) * frames) / plotW);
    for (let i = 0; i < kFftSize; ++i) {
      const at = centre - kFftSize / 2 + i;
      let v = 0;
      if (at >= 0 && at < frames) {
        for (const c of channels) v += c[at];
        v /= channels.length;
      }
      re[i] = v * window[i];
      im[i] = 0;
    }
    fft(re, im);
    for (let y = 0; y < plotH; ++y) {
      const bin = Math.min(bins - 1, Math.floor(((plotH - 1 - y) * bins) / plotH));
      const magnitude = Math.hypot(re[bin], im[bin]) * scale;
      const db = magnitude > 0 ? 20 * Math.log10(magnitude) : kFloorDb;
      const [r, gg, b] = colour((db - kFloorDb) / -kFloorDb);
      const p = 4 * (y * plotW + x);
      image.data[p] = r;
      image.data[p + 1] = gg;
      image.data[p + 2] = b;
      image.data[p + 3] = 255;
    }
  }
  g.putImageData(image, kMargin.left, kMargin.top);

  // Axes: kHz on the left, seconds below, the end of the input.
  g.fillStyle = '#ccc';
  g.strokeStyle = '#ccc';
  g.font = '11px system-ui, sans-serif';
  const nyquist = sampleRate / 2000;
  const kHzStep = nyquist > 30 ? 10 : 5;
  g.textAlign = 'right';
  g.textBaseline = 'middle';
  for (let k = 0; k <= nyquist; k += kHzStep) {
    const y = kMargin.top + plotH - (k / nyquist) * plotH;
    g.fillText(`${k} kHz`, kMargin.left - 4, Math.max(y, kMargin.top + 6));
  }
  const seconds = frames / sampleRate;
  const secondStep = seconds > 40 ? 10 : seconds > 16 ? 5 : seconds > 6 ? 2 : seconds > 2 ? 1 : 0.25;
  g.textAlign = 'center';
  g.textBaseline = 'top';
  for (let s = 0; s <= seconds; s += secondStep) {
    const x = kMargin.left + (s / seconds) * plotW;
    g.fillText(`${Number(s.toFixed(2))} s`, Math.min(x, width - 14), kMargin.top + plotH + 5);
  }
  if (inputFrames > 0 && inputFrames < frames) {
    const x = kMargin.left + (inputFrames / frames) * plotW;
    g.setLineDash([4, 4]);
    g.beginPath();
    g.moveTo(x + 0.5, kMargin.top);
    g.lineTo(x + 0.5, kMargin.top + plotH);
    g.stroke();
    g.setLineDash([]);
    const label = 'input ends, the tail rings on';
    const room = g.measureText(label).width + 8;
    g.textAlign = x + room <= width - kMargin.right ? 'left' : 'right';
    g.fillText(label, g.textAlign === 'left' ? x + 4 : x - 4, kMargin.top + 4);
  }
}
