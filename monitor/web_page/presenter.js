// The picture on the tab: repeated by whole numbers with sharp edges, then filtered into the
// largest 4:3 rectangle of the canvas's device pixels, black around it; the same geometry as the
// window's (monitor/window_geometry.cpp).
import { canvasHeight, canvasWidth } from './wire.js';
import { overlap, sameArea } from './screen.js';

// The largest 4:3 rectangle of an output of width x height device pixels, centred.
export function letterbox(width, height) {
  let w = width, h = height;
  if (width * 3 > height * 4) w = Math.floor((height * 4 + 1) / 3);
  else h = Math.floor((width * 3 + 2) / 4);
  w = Math.min(w, width), h = Math.min(h, height);
  return { x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), w, h };
}

// The whole numbers each axis of the picture is repeated by before it is filtered into place.
export function prescaleOf(place) {
  return { x: Math.max(1, Math.floor(place.w / canvasWidth)), y: Math.max(1, Math.floor(place.h / canvasHeight)) };
}

// The canvas pixel under a point of the output, in device pixels.
export function canvasPixelAt(px, py, place) {
  const along = (at, start, length, steps) =>
    Math.min(steps - 1, Math.max(0, Math.floor((at - start) * steps / Math.max(1, length))));
  return { x: along(px, place.x, place.w, canvasWidth), y: along(py, place.y, place.h, canvasHeight) };
}

// The device pixels whose filter reads a part of the picture: one prescaled pixel around it, and
// one output pixel more for rounding.
function outputReach(area, place, scale) {
  const reach = (start, end, placeStart, placeLength, prescaledLength) => {
    const to = at => placeStart + at * placeLength / prescaledLength;
    return [Math.max(placeStart, Math.floor(to(start - 1)) - 1),
            Math.min(placeStart + placeLength, Math.ceil(to(end + 1)) + 1)];
  };
  const [left, right] = reach(area.x * scale.x, (area.x + area.w) * scale.x, place.x, place.w, canvasWidth * scale.x);
  const [top, bottom] = reach(area.y * scale.y, (area.y + area.h) * scale.y, place.y, place.h, canvasHeight * scale.y);
  return { x: left, y: top, w: right - left, h: bottom - top };
}

function intersection(a, b) {
  const x = Math.max(a.x, b.x), y = Math.max(a.y, b.y);
  return { x, y, w: Math.min(a.x + a.w, b.x + b.w) - x, h: Math.min(a.y + a.h, b.y + b.h) - y };
}

// The canvas holds the picture; what blinks is drawn on a small canvas laid over it (the layer),
// so that a blink costs the browser that layer's pixels and not the whole canvas's.
export class Presenter {
  constructor(canvas, layer, shownBytes) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', { alpha: false });
    this.layer = layer;
    this.layerContext = layer.getContext('2d', { alpha: false });
    this.layerPlace = null;  // the device pixels the layer covers, null while it is hidden
    this.blinkArea = null;   // in canvas pixels
    this.image = new ImageData(shownBytes, canvasWidth, canvasHeight);
    this.source = document.createElement('canvas');
    this.source.width = canvasWidth, this.source.height = canvasHeight;
    this.sourceContext = this.source.getContext('2d');
    this.prescaled = document.createElement('canvas');
    this.prescaledContext = this.prescaled.getContext('2d');
    this.place = null;
    this.scale = { x: 1, y: 1 };
  }

  resize(width, height) {
    if (this.canvas.width !== width) this.canvas.width = width;
    if (this.canvas.height !== height) this.canvas.height = height;
    this.place = letterbox(width, height);
    this.scale = prescaleOf(this.place);
    this.prescaled.width = canvasWidth * this.scale.x;
    this.prescaled.height = canvasHeight * this.scale.y;
    this.prescaledContext.imageSmoothingEnabled = false;
    this.context.fillStyle = '#000';
    this.context.fillRect(0, 0, width, height);
    this.layerPlace = null;
    const blinkArea = this.blinkArea;
    this.blinkArea = null;
    this.show({ x: 0, y: 0, w: canvasWidth, h: canvasHeight }, blinkArea);
  }

  // The area of the picture shown that changed, and where what blinks lies now.
  show(area, blinkArea) {
    const place = this.place;
    if (!place || place.w === 0 || place.h === 0) return;
    if (area) {
      const { x: kx, y: ky } = this.scale;
      this.sourceContext.putImageData(this.image, 0, 0, area.x, area.y, area.w, area.h);
      this.prescaledContext.drawImage(this.source, area.x, area.y, area.w, area.h,
                                      area.x * kx, area.y * ky, area.w * kx, area.h * ky);
    }
    if (!sameArea(blinkArea, this.blinkArea)) {
      // The canvas under the layer's old place is brought up to date, and the layer moved.
      if (this.layerPlace) this.draw(this.context, this.layerPlace, { x: 0, y: 0 });
      this.blinkArea = blinkArea;
      this.placeLayer(blinkArea ? outputReach(blinkArea, place, this.scale) : null);
      if (this.layerPlace) this.draw(this.layerContext, this.layerPlace, this.layerPlace);
    }
    if (!area) return;
    const reach = outputReach(area, place, this.scale);
    const layer = this.layerPlace;
    if (!layer || !overlap(reach, layer)) return this.draw(this.context, reach, { x: 0, y: 0 });
    const inLayer = intersection(reach, layer);
    this.draw(this.layerContext, inLayer, layer);
    if (!sameArea(inLayer, reach)) this.draw(this.context, reach, { x: 0, y: 0 });
  }

  // The prescaled picture filtered into its place, within clip (in device pixels of the canvas),
  // on a context whose top left lies at origin of the canvas.
  draw(context, clip, origin) {
    const place = this.place;
    context.save();
    context.translate(-origin.x, -origin.y);
    context.beginPath();
    context.rect(clip.x, clip.y, clip.w, clip.h);
    context.clip();
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'low';
    context.drawImage(this.prescaled, place.x, place.y, place.w, place.h);
    context.restore();
  }

  placeLayer(at) {
    this.layerPlace = at && at.w > 0 && at.h > 0 ? at : null;
    this.layer.hidden = !this.layerPlace;
    if (!this.layerPlace) return;
    if (this.layer.width !== at.w) this.layer.width = at.w;
    if (this.layer.height !== at.h) this.layer.height = at.h;
    // Device pixels to CSS pixels, so that each of the layer's pixels falls on one of the screen's.
    const ratio = this.canvas.width / Math.max(1, this.canvas.getBoundingClientRect().width);
    const style = this.layer.style;
    style.left = `${at.x / ratio}px`, style.top = `${at.y / ratio}px`;
    style.width = `${at.w / ratio}px`, style.height = `${at.h / ratio}px`;
  }
}
