// Where the crop view puts a picture after a quarter turn: zoomed to fit the container whole,
// centred, with the crop box over all of it.
export function fitAfterRotation({ containerWidth, containerHeight, naturalWidth, naturalHeight, rotate }) {
  const quarter = Math.abs(Math.round(rotate / 90)) % 2 === 1;
  const width = quarter ? naturalHeight : naturalWidth;
  const height = quarter ? naturalWidth : naturalHeight;
  const zoom = Math.min(containerHeight / height, containerWidth / width);
  const shown = { width: width * zoom, height: height * zoom };
  return {
    zoom,
    left: (containerWidth - shown.width) / 2,
    top: (containerHeight - shown.height) / 2,
    ...shown,
  };
}

// Cropper.js 1.x settings of every crop view.
export const CROPPER_OPTIONS = Object.freeze({
  viewMode: 2,
  dragMode: 'move',
  center: false,
  autoCropArea: 1,
  minCropBoxWidth: 60,
  minCropBoxHeight: 60,
  background: false,
  toggleDragModeOnDblclick: false,
});
