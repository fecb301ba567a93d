declare const __VORLIN_VERSION__: string;

export const PRODUCT_NAME = "Vorlin";
export const VERSION = __VORLIN_VERSION__;
