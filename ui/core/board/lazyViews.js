// The overlays of the board pages load their libraries when first opened, not with the page:
// the crop view brings Cropper.js, the result editor Quill.
export const CropView = () => import('./CropView.vue');
export const ResultEditor = () => import('./ResultEditor.vue');
