field look=(look (face (rgb 96. 96. 94.)) (shadow (rgb 0. 0. 0. 70.) distance=5. import=face)) string="The End" horizontal=center vertical=center
