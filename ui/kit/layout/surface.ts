export type YSurfaceVariant = 'glass' | 'solid' | 'raised' | 'inset' | 'chamfer'
export type YPadding = 'none' | 'sm' | 'md' | 'lg'
